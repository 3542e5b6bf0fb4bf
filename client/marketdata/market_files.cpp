/*
 * Reads, checks and rewrites the tick, trend, history trend and bar files of an instrument, after
 * turning a checked code into a path. For today's files, control runs from a handle to a record
 * count, which first deletes a stale file, then to a read held to the caller's room, and then to a
 * server request. Past days are equal-sized records sorted by date behind a 4-byte point count:
 * the merge keeps that order and the reader's binary search depends on it. Both take the record
 * size from the same points-per-day function, so they must go on sharing it.
 */
#include "market_files.h"

#include "file_replace.h"
#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "info_client_link.h"
#include "platform/files/fileapi.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {
enum DayFileKind { KIND_TICK = 0, KIND_RECENT = 1, KIND_TREND = 2 };
// The largest signed 32-bit value. Offsets and allocation sizes are cast to int32_t further down,
// and holding files to this size keeps those casts exact.
constexpr int64_t kMaxFileBytes = 0x7FFFFFFF;

// Null means plain FileRead. The setter replaces it for the whole process, not for one market.
MarketFileReader historyReader = nullptr;

// Returns the number of bytes read, not of records, so callers compare the result with a byte
// size.
uint32_t HistoryRead(int32_t handle, void* buffer, uint32_t size, uint32_t count)
{
    return historyReader ? historyReader(handle, buffer, size, count) : FileRead(handle, buffer, size, count);
}

// A code that may name a file: not empty, ends within an instrument code's
// field, and stays one component of a path.
bool SafeCode(const char* code)
{
    // The terminator must lie inside the field: strnlen stops at the field's size, so a code that
    // fills it completely is refused and nothing past it is read.
    constexpr size_t field = sizeof(STKINFO::code);
    return code && code[0] && strnlen(code, field) < field && IsSafePathCode(code, field);
}

// Closes the handle on whichever return leaves the scope. Create it only after the handle has been
// checked to be above zero, and do not copy it, or the handle would be closed twice.
struct FileCloser {
    int32_t handle;
    ~FileCloser() { FileClose(handle); }
};

// Whether a file is there, readable or not: a file that cannot be read is
// an error to its reader, never a missing file that a write may replace.
bool FileExists(const std::string& path)
{
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Orders two days by year, month and day; the time is not compared.
int CompareDay(const DATETIME& a, const DATETIME& b)
{
    // Gives -1, 0 or 1. The binary searches over the history file rely on this order, so it must
    // stay the order in which the merge places days.
    if (a.year != b.year) return a.year < b.year ? -1 : 1;
    if (a.month != b.month) return a.month < b.month ? -1 : 1;
    if (a.day != b.day) return a.day < b.day ? -1 : 1;
    return 0;
}

// A point filled from another: the prices, open interest and the values
// carried with them; volumes, amount and the cleared bytes are zero.
void FillPoint(HTRENDPOINT& to, const HTRENDPOINT& from)
{
    // The point is built apart and assigned last, so the fields not named here end up zero
    // whatever the target held before.
    HTRENDPOINT p{};
    p.price = from.price;
    p.price2 = from.price2;
    p.average = from.average;
    p.openInterest = from.openInterest;
    p.carried32 = from.carried32;
    p.carried34 = from.carried34;
    to = p;
}

// Grows a MemAlloc buffer to hold n records of the given size.
bool EnsureRoom(void** buffer, int64_t n, size_t size)
{
    // The product is taken in 64 bits, so a large count is refused below instead of wrapping to a
    // small allocation.
    int64_t bytes = n * int64_t(size);
    if (bytes > kMaxFileBytes) return false;
    if (*buffer && MemSize(*buffer) >= bytes) return true;
    // The old contents are not carried over, since the callers fill the buffer afresh. The old
    // block is freed only once the new one exists, so a failed allocation leaves the caller's
    // buffer as it was.
    void* grown = MemAlloc(int32_t(bytes));
    if (!grown) return false;
    if (*buffer) MemFree(*buffer);
    *buffer = grown;
    return true;
}

// Null for an invalid handle, and also when the table has no market at that place, so callers test
// the result.
TMarketData* MarketOf(const STKPTR& stock) { return stock.IsValid() ? MarketTable[stock.market] : nullptr; }

// The market of an index; none for an index outside the table.
TMarketData* MarketAt(uint8_t marketIndex) { return marketIndex < MarketCount ? MarketTable[marketIndex] : nullptr; }
}  // namespace

void SetHistoryTrendReader(MarketFileReader reader) { historyReader = reader; }

// ---- paths ----------------------------------------------------------------

std::string TickFilePath(const TMarketData& market, const char* code, bool recent)
{
    // An empty path is the sign of a refused code. Callers test for it or let the open fail.
    if (!SafeCode(code)) return {};
    return market.DataFolder() + "\\tick\\" + code + (recent ? ".nt2" : ".tk1");
}

std::string TrendFilePath(const TMarketData& market, const char* code)
{
    if (!SafeCode(code)) return {};
    return market.DataFolder() + "\\trend\\" + code + ".tr4";
}

std::string HistoryTrendFilePath(const TMarketData& market, const char* code)
{
    if (!SafeCode(code)) return {};
    return market.DataFolder() + "\\htrend\\" + code + ".ot4";
}

std::string HistoryTrendDayFilePath(const TMarketData& market, const char* code, PACKTIME day)
{
    if (!SafeCode(code)) return {};
    // The packed day follows the code without a separator, which keeps a downloaded day apart from
    // the merged file of the same code in the same folder.
    return market.DataFolder() + "\\htrend\\" + code + std::to_string(day) + ".ot4";
}

std::string BarFilePath(const TMarketData& market, const char* code, int32_t fileCode)
{
    if (!SafeCode(code)) return {};
    const char* folder;
    const char* ext;
    switch (fileCode) {
    case BAR_FILE_MIN1: folder = "min1", ext = ".m12"; break;
    case BAR_FILE_MIN5: folder = "min5", ext = ".mi2"; break;
    case BAR_FILE_MIN60: folder = "min60", ext = ".hr2"; break;
    case BAR_FILE_DAY: folder = "day", ext = ".da2"; break;
    // A file code outside the four periods gives an empty path, which ReadBarFile turns into a
    // failure.
    default: return {};
    }
    return market.DataFolder() + "\\" + folder + "\\" + code + ext;
}

int32_t HistoryTrendPointsPerDay(const TMarketData& market, uint8_t type)
{
    // 240 minutes give 241 points; 1600 minutes would give 1601 and are held to 1505. The result
    // is stored as the history file's head and fixes its record size, so a changed result makes
    // the reader empty existing files.
    return std::min<int32_t>(int32_t(market.GetMinutesPerDay(type)) + 1, TREND_DAY_ROOM);
}

// ---- today's tick and trend files --------------------------------------------

std::string TMarketData::DayFilePath(uint16_t stockIndex, int kind) const
{
    // The index is checked here for the callers that pass it on unchecked; they receive an empty
    // path.
    if (!stocks || stockIndex >= stockCount) return {};
    const char* code = stocks[stockIndex].code;
    return kind == KIND_TREND ? TrendFilePath(*this, code) : TickFilePath(*this, code, kind == KIND_RECENT);
}

void TMarketData::CheckDayFile(uint16_t stockIndex, int kind)
{
    // Deletes the file when it does not belong to the current session. It works for the three
    // kinds alike because both TICKFILEHEAD and TRENDHEAD begin with the DATETIME that is read
    // here.
    std::string path = DayFilePath(stockIndex, kind);
    if (path.empty()) return;
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f <= 0) return;
    DATETIME started;
    bool whole = FileRead(f, &started, sizeof started, 1) == sizeof started;
    // Closed before the delete below, because Windows refuses to delete a file held open without
    // delete sharing.
    FileClose(f);
    // A file without a whole header holds no day at all.
    int64_t minute = int64_t(started.hour) * 60 + started.minute;
    // A file of today's date can still be stale: while the market is open or initial, one started
    // before the opening minute is dropped. With info.open at 540, a file started at 8:50 has
    // minute 530 and goes, while one started at 9:00 stays.
    bool stale = !whole || !started.SameDate(marketClock) || (IsOpenOrInitial() && minute < info.open);
    if (stale) DeleteFileA(path.c_str());
}

void TMarketData::CheckTickFile(uint16_t stockIndex) { CheckDayFile(stockIndex, KIND_TICK); }
void TMarketData::CheckRecentTickFile(uint16_t stockIndex) { CheckDayFile(stockIndex, KIND_RECENT); }
void TMarketData::CheckTrendFile(uint16_t stockIndex) { CheckDayFile(stockIndex, KIND_TREND); }

int32_t TMarketData::DayFileCount(uint16_t stockIndex, int kind)
{
    // The stale check comes first, so records of another day are not counted. Counting can
    // therefore delete the file.
    CheckDayFile(stockIndex, kind);
    std::string path = DayFilePath(stockIndex, kind);
    if (path.empty()) return 0;
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f <= 0) return 0;
    int64_t size = FileSize(f);
    FileClose(f);
    int64_t head = kind == KIND_TREND ? sizeof(TRENDHEAD) : sizeof(TICKFILEHEAD);
    int64_t record = kind == KIND_TREND ? sizeof(TRENDDATA) : sizeof(TICKREC);
    if (size < head || size > kMaxFileBytes) return 0;
    // The division drops a record that was only partly written: a trend file of 629 bytes has 580
    // after its 49-byte head, which is 10 records of 56 bytes and 20 bytes left out.
    return int32_t((size - head) / record);
}

int32_t TMarketData::GetTickFileCount(uint16_t stockIndex) { return DayFileCount(stockIndex, KIND_TICK); }
int32_t TMarketData::GetRecentTickFileCount(uint16_t stockIndex) { return DayFileCount(stockIndex, KIND_RECENT); }
int32_t TMarketData::GetTrendFileCount(uint16_t stockIndex) { return DayFileCount(stockIndex, KIND_TREND); }

bool TMarketData::ReadTicks(TICKREC* buffer, uint16_t stockIndex, int32_t& count, bool recent)
{
    // count comes in as the room of the buffer in records and goes out as the number read. It is
    // zeroed at once so that the failure returns report nothing read.
    int32_t want = count;
    count = 0;
    if (!buffer || stockIndex >= stockCount) return false;
    int kind = recent ? KIND_RECENT : KIND_TICK;
    // Counted before the file is opened, because counting may delete it and needs its own handle.
    int32_t inFile = DayFileCount(stockIndex, kind);
    int32_t f = FileOpen(DayFilePath(stockIndex, kind).c_str(), "rb");
    if (f <= 0) return false;
    FileCloser closer{f};
    // The smaller of room and file, with a negative count taken as zero. A file that grew after
    // the caller sized its buffer cannot overrun it.
    int32_t n = std::max(0, std::min(want, inFile));
    if (n == 0) return true;
    if (FileSeek(f, sizeof(TICKFILEHEAD), FILE_BEGIN) < 0) return false;
    // FileRead gives bytes; the division keeps whole records only, so a short read lowers count
    // and still returns true.
    count = int32_t(FileRead(f, buffer, sizeof(TICKREC), uint32_t(n)) / sizeof(TICKREC));
    return true;
}

bool TMarketData::ReadTickFile(TICKREC* buffer, uint16_t stockIndex, int32_t& count)
{
    return ReadTicks(buffer, stockIndex, count, false);
}

bool TMarketData::ReadRecentTickFile(TICKREC* buffer, uint16_t stockIndex, int32_t& count)
{
    return ReadTicks(buffer, stockIndex, count, true);
}

bool TMarketData::ReadTrendFile(TRENDDATA* buffer, uint16_t stockIndex, int32_t& count, TRENDHEAD* header)
{
    int32_t want = count;
    count = 0;
    if (stockIndex >= stockCount) return false;
    int32_t inFile = DayFileCount(stockIndex, KIND_TREND);
    int32_t f = FileOpen(DayFilePath(stockIndex, KIND_TREND).c_str(), "rb");
    if (f <= 0) return false;
    FileCloser closer{f};
    // A file too short for its head is refused before the caller's header is touched.
    if (FileSize(f) < sizeof(TRENDHEAD)) return false;
    TRENDHEAD head;
    if (FileRead(f, &head, sizeof head, 1) != sizeof head) return false;
    if (header) *header = head;
    int32_t n = std::max(0, std::min(want, inFile));
    // No seek is needed, as reading the head left the position at the first record. Without a
    // buffer nothing more is read and count tells how many records would have fitted the request;
    // GetTrendHeader passes zero and takes just the head.
    count = buffer ? int32_t(FileRead(f, buffer, sizeof(TRENDDATA), uint32_t(n)) / sizeof(TRENDDATA)) : n;
    return true;
}

// ---- per handle, with download requests -------------------------------------

namespace {
enum LoadKind { LOAD_TICKS, LOAD_RECENT, LOAD_TREND };

void AskServer(LoadKind kind, const STKPTR& stock, uint32_t requester)
{
    // The link and each of its request functions may be absent, in which case nothing is sent and
    // the caller is not told.
    const InfoClientLink* link = GetInfoClientLink();
    if (!requester || !link) return;
    if (kind == LOAD_TICKS && link->requestTicks) link->requestTicks(stock, requester);
    if (kind == LOAD_RECENT && link->requestRecentTicks) link->requestRecentTicks(stock, 50, requester);
    if (kind == LOAD_TREND && link->requestTrend) link->requestTrend(stock, requester);
}

// Shared body of the three loaders below: count the records, make room, read, then ask the server.
// The record type T picks the trend or the tick branch at compile time, and kind tells the two
// tick files apart.
template <typename T>
bool LoadDayFile(LoadKind kind, T** buffer, const STKPTR& stock, int32_t& count, TRENDHEAD* header,
                 uint32_t requester)
{
    count = 0;
    TMarketData* m = MarketOf(stock);
    if (!buffer || !m) return false;
    int32_t n = kind == LOAD_TICKS    ? m->GetTickFileCount(stock.index)
                : kind == LOAD_RECENT ? m->GetRecentTickFileCount(stock.index)
                                      : m->GetTrendFileCount(stock.index);
    // An empty or missing file is a success with count 0. The buffer and the header are left
    // untouched, so the caller must look at count before using either.
    if (n == 0) {
        AskServer(kind, stock, requester);
        return true;
    }
    // A separate void pointer is passed because a T** cannot stand in for a void**. The caller's
    // pointer changes only after the room has been secured.
    void* room = *buffer;
    if (!EnsureRoom(&room, n, sizeof(T))) return false;
    *buffer = static_cast<T*>(room);
    // The read functions take count as the room available, so it must be set before they are
    // called.
    count = n;
    bool ok;
    if constexpr (std::is_same_v<T, TRENDDATA>)
        ok = m->ReadTrendFile(*buffer, stock.index, count, header);
    else
        ok = kind == LOAD_TICKS ? m->ReadTickFile(*buffer, stock.index, count)
                                : m->ReadRecentTickFile(*buffer, stock.index, count);
    // Whatever arrived since the file was written.
    AskServer(kind, stock, requester);
    return ok;
}
}  // namespace

bool LoadTodayTicks(TICKREC** buffer, const STKPTR& stock, int32_t& count, uint32_t requester)
{
    return LoadDayFile(LOAD_TICKS, buffer, stock, count, nullptr, requester);
}

bool LoadRecentTicks(TICKREC** buffer, const STKPTR& stock, int32_t& count, uint32_t requester)
{
    return LoadDayFile(LOAD_RECENT, buffer, stock, count, nullptr, requester);
}

bool LoadTrendFile(TRENDDATA** buffer, const STKPTR& stock, int32_t& count, TRENDHEAD* header, uint32_t requester)
{
    return LoadDayFile(LOAD_TREND, buffer, stock, count, header, requester);
}

// ---- history trend -----------------------------------------------------------

bool ReadHistoryTrendDay(uint8_t marketIndex, uint16_t stockIndex, const DATETIME& date, HTRENDPOINT* points,
                         int32_t capacity, int32_t& count, int32_t& basePrice, TRENDHEAD* header)
{
    count = 0;
    basePrice = 0;
    TMarketData* m = MarketAt(marketIndex);
    if (!m || !m->stocks || stockIndex >= m->stockCount) return false;
    const STKINFO& stock = m->stocks[stockIndex];
    std::string path = HistoryTrendFilePath(*m, stock.code);
    if (path.empty() || !FileExists(path)) return false;
    // Opened for update although this is a read, since a damaged file is cut below.
    int32_t f = FileOpen(path.c_str(), "r+b");
    if (f <= 0) return false;
    FileCloser closer{f};

    const int32_t n = HistoryTrendPointsPerDay(*m, stock.type);
    uint32_t head = 0;
    // The head is the number of points per day the file was written with. If it differs from the
    // instrument's present number, the day offsets computed below would point into the middle of
    // records.
    if (HistoryRead(f, &head, sizeof head, 1) != sizeof head || head != uint32_t(n)) {
        // Days of another length cannot be read: the next download rebuilds the file.
        FileTruncate(f, 0);
        return false;
    }
    // With 241 points a record is 49 + 241 * 52 = 12581 bytes, so day 2, counted from zero, starts
    // at 4 + 2 * 12581 = 25166.
    const int64_t record = int64_t(sizeof(TRENDHEAD)) + int64_t(n) * int64_t(sizeof(HTRENDPOINT));
    int64_t size = FileSize(f);
    if (size > kMaxFileBytes) return false;
    // Rounded down, so an incomplete last day is not searched.
    int64_t days = (size - 4) / record;
    if (days <= 0) return false;

    TRENDHEAD day;
    // A header that cannot be read ends the file there; the earlier days stay.
    auto readHead = [&](int64_t i) {
        int64_t at = 4 + i * record;
        if (FileSeek(f, int32_t(at), FILE_BEGIN) == at && HistoryRead(f, &day, sizeof day, 1) == sizeof day)
            return true;
        FileTruncate(f, int32_t(at));
        return false;
    };
    // The first and last days are tested before the search, which settles dates outside the file
    // with at most two reads.
    int64_t found = -1;
    if (!readHead(0)) return false;
    int c = CompareDay(day.date, date);
    if (c > 0) return false;
    if (c == 0) {
        found = 0;
    } else {
        int64_t low = 0, high = days - 1;
        if (!readHead(high)) return false;
        c = CompareDay(day.date, date);
        if (c < 0) return false;
        if (c == 0) found = high;
        // Here day low is earlier than the date and day high later. With days 3, 4, 5, 6 and 7 and
        // the date 6, middle 2 holds 5 and moves low to 2, then middle 3 matches. Once the two are
        // neighbours the date is not in the file.
        while (found < 0 && high - low > 1) {
            int64_t middle = (low + high) / 2;
            if (!readHead(middle)) return false;
            c = CompareDay(day.date, date);
            if (c == 0) found = middle;
            else if (c < 0) low = middle;
            else high = middle;
        }
        if (found < 0) return false;
    }

    // day still holds the header of the day found, because the search stops at the read that
    // matched. Another readHead call before this line would break that.
    basePrice = IsSettlementPriced(&stock) ? day.prevSettle : day.prevClose;
    // Filled before the points are read: if that read fails, the header and basePrice are already
    // set while count is still 0.
    if (header) *header = day;
    // The caller's buffer may be smaller than the file's day: never more
    // than its room is read.
    const int32_t take = points ? std::max(0, std::min(n, capacity)) : n;
    if (points) {
        int64_t at = 4 + found * record + int64_t(sizeof(TRENDHEAD));
        uint32_t want = uint32_t(take) * sizeof(HTRENDPOINT);
        // A failed seek or a short read cuts the file at the start of this day, which also removes
        // the days after it; the earlier ones stay.
        if (FileSeek(f, int32_t(at), FILE_BEGIN) != at ||
            HistoryRead(f, points, sizeof(HTRENDPOINT), uint32_t(take)) != want) {
            FileTruncate(f, int32_t(4 + found * record));
            return false;
        }
        // Before the first trade the average is that of the first trade.
        if (m->info.kind == 1 || m->info.kind == 5) {
            // With volumes 0, 0, 5 and averages 0, 0, 310 the first two averages become 310. If
            // none of the points read has volume, first reaches take and nothing changes.
            int32_t first = 0;
            while (first < take && !(points[first].volume > 0.00001)) ++first;
            for (int32_t i = 0; first < take && i < first; ++i) points[i].average = points[first].average;
        }
    }
    count = take;
    return true;
}

bool LoadHistoryTrend(const STKPTR& stock, const DATETIME& date, HTRENDPOINT* points, int32_t capacity,
                      int32_t& count, int32_t& basePrice, TRENDHEAD* header, uint32_t requester)
{
    count = 0;
    basePrice = 0;
    if (!stock.IsValid()) return false;
    // Any failure of the read leads to the request below, not just a missing day. The result stays
    // false even when a download was asked for, so the caller has to load again later.
    if (ReadHistoryTrendDay(stock.market, stock.index, date, points, capacity, count, basePrice, header)) return true;
    const InfoClientLink* link = GetInfoClientLink();
    if (requester && link && link->requestHistoryTrend) link->requestHistoryTrend(stock, date, requester);
    return false;
}

bool MergeHistoryTrendDay(const STKPTR& stock, const DATETIME& date)
{
    TMarketData* m = MarketOf(stock);
    if (!m) return false;
    const STKINFO& info = m->stocks[stock.index];
    std::string dayPath = HistoryTrendDayFilePath(*m, info.code, date.ToPackTime());
    std::string path = HistoryTrendFilePath(*m, info.code);
    if (dayPath.empty() || path.empty()) return false;

    const int32_t n = HistoryTrendPointsPerDay(*m, info.type);
    // Must equal the record size used by ReadHistoryTrendDay, or the merged file could not be
    // searched.
    const size_t record = sizeof(TRENDHEAD) + size_t(n) * sizeof(HTRENDPOINT);

    // The new day: its header and n points, those that did not arrive
    // repeating the last one that did.
    TRENDHEAD head;
    std::vector<HTRENDPOINT> points(size_t(n), HTRENDPOINT{});
    {
        int32_t f = FileOpen(dayPath.c_str(), "rb");
        if (f <= 0) return false;
        FileCloser closer{f};
        // The 49-byte header and a single 52-byte point need 101 bytes, so 100 or fewer cannot
        // hold a usable day.
        if (FileSize(f) <= 100 || FileRead(f, &head, sizeof head, 1) != sizeof head) return false;
        // The file is ordered by its headers' dates: a day that names
        // another date would break the order.
        if (CompareDay(head.date, date) != 0) return false;
        // Read in units of one byte so that a short file reports exactly how much arrived. Data
        // beyond n points is left unread.
        uint32_t copied = HistoryRead(f, points.data(), 1, uint32_t(n) * sizeof(HTRENDPOINT));
        // Not even one point: the history file keeps what it had.
        if (copied < sizeof(HTRENDPOINT)) return false;
        int32_t arrived = int32_t(copied / sizeof(HTRENDPOINT));
        // This also overwrites a point that arrived in part: 130 bytes make 2 whole points and 26
        // bytes of a third, and filling starts at that third one.
        for (int32_t i = arrived; i < n; ++i) FillPoint(points[size_t(i)], points[size_t(arrived - 1)]);
    }
    // Minutes without a price take the nearest earlier price; those before
    // the first price take the first one.
    int32_t first = 0;
    while (first < n && points[size_t(first)].price == 0) ++first;
    // If no minute has a price there is nothing to copy from, and the points are stored as they
    // came.
    if (first < n) {
        for (int32_t i = 0; i < first; ++i) FillPoint(points[size_t(i)], points[size_t(first)]);
        // Runs forward so that a gap of several minutes carries one price through: 0, 0, 310, 0,
        // 0, 312 becomes 310, 310, 310, 310, 310, 312.
        for (int32_t i = first + 1; i < n; ++i)
            if (points[size_t(i)].price == 0) FillPoint(points[size_t(i)], points[size_t(i - 1)]);
    }
    std::string day(reinterpret_cast<const char*>(&head), sizeof head);
    day.append(reinterpret_cast<const char*>(points.data()), points.size() * sizeof(HTRENDPOINT));

    std::string old;
    // A file that exists but cannot be read ends the merge, because writing now would replace its
    // days with this single one. A missing file leaves old empty and starts a new one.
    if (FileExists(path) && !ReadWholeFile(path, old, size_t(kMaxFileBytes))) return false;
    uint32_t oldHead = 0;
    if (old.size() >= 4) std::memcpy(&oldHead, old.data(), 4);
    // Whole days only; an incomplete tail is not copied into the merged file.
    size_t days = old.size() >= 4 ? (old.size() - 4) / record : 0;

    std::string merged;
    // A file with another number of points per day is not converted: it is replaced by one that
    // holds just the new day.
    if (days > 0 && oldHead == uint32_t(n)) {
        auto dayAt = [&](size_t i) {
            DATETIME d;
            // The date is the first field of a day's header, so the start of the record is enough.
            std::memcpy(&d, old.data() + 4 + i * record, sizeof d);
            return d;
        };
        // The equal day, else the first later one, else the end.
        size_t low = 0, high = days;
        while (low < high) {
            size_t middle = (low + high) / 2;
            if (CompareDay(dayAt(middle), date) < 0) low = middle + 1;
            else high = middle;
        }
        bool same = low < days && CompareDay(dayAt(low), date) == 0;
        // With days 3, 4 and 6, the date 5 gives low 2 and rest 2, so it goes in before 6. The
        // date 4 gives low 1 and rest 2, so the old day 4 is skipped and replaced. Merging a day
        // twice thus leaves one copy.
        size_t rest = low + (same ? 1 : 0);
        merged.reserve(4 + (days + 1) * record);
        // The copied front part includes the 4-byte head, which is why it is not written
        // separately here.
        merged.append(old, 0, 4 + low * record);
        merged += day;
        merged.append(old, 4 + rest * record, (days - rest) * record);
    } else {
        uint32_t newHead = uint32_t(n);
        merged.assign(reinterpret_cast<const char*>(&newHead), 4);
        merged += day;
    }
    // ReadHistoryTrendDay refuses files above this size, so a larger one is not written and the
    // old file stays.
    if (merged.size() > size_t(kMaxFileBytes)) return false;
    return ReplaceFileContents(path, merged.data(), merged.size());
}

bool GetTrendHeader(uint8_t marketIndex, const char* code, const DATETIME& date, TRENDHEAD* header)
{
    TMarketData* m = MarketAt(marketIndex);
    if (!m || !header || !SafeCode(code)) return false;
    int32_t index = m->FindStockIndexByCode(code);
    if (index < 0) return false;
    int32_t count = 0;
    // Today is decided by the market's clock, not the computer's. The count of zero and the null
    // buffer limit the read to the header.
    if (date.SameDate(m->marketClock)) return m->ReadTrendFile(nullptr, uint16_t(index), count, header);
    int32_t base = 0;
    return ReadHistoryTrendDay(marketIndex, uint16_t(index), date, nullptr, 0, count, base, header);
}

// ---- bars ---------------------------------------------------------------------

bool FindDayBar(uint8_t marketIndex, const char* code, PACKTIME date, BARDATA out[2])
{
    TMarketData* m = MarketAt(marketIndex);
    if (!m || !out) return false;
    std::string path = BarFilePath(*m, code, BAR_FILE_DAY);
    std::string bytes;
    if (path.empty() || !ReadWholeFile(path, bytes, size_t(kMaxFileBytes))) return false;
    // The file has no head: it is bars from its first byte, and an incomplete last one is ignored.
    size_t bars = bytes.size() / sizeof(BARDATA);
    auto barAt = [&](size_t i) {
        BARDATA b;
        std::memcpy(&b, bytes.data() + i * sizeof b, sizeof b);
        return b;
    };
    // Finds the first bar not earlier than the date, which needs the bars in ascending time. A
    // date without a bar of its own ends on a later one and is refused by the equality test.
    size_t low = 0, high = bars;
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (barAt(middle).time < date) low = middle + 1;
        else high = middle;
    }
    if (low >= bars) return false;
    BARDATA found = barAt(low);
    if (found.time != date) return false;
    if (low > 0) {
        out[0] = barAt(low - 1);
    } else {
        // The first day has no bar before it: its open stands for the close.
        out[0] = BARDATA{};
        // A first bar that opened at 100 gets a predecessor with close and settlement 100; the
        // other fields, its time included, are zero.
        out[0].close = found.open;
        out[0].settlement = found.open;
    }
    out[1] = found;
    return true;
}

bool ReadBarFile(uint8_t marketIndex, BARDATA** buffer, const char* code, int32_t& count, int32_t fileCode,
                 int32_t limit)
{
    count = 0;
    TMarketData* m = MarketAt(marketIndex);
    if (!m || !buffer) return false;
    std::string path = BarFilePath(*m, code, fileCode);
    if (path.empty()) return false;
    // Room kept free for today's bars.
    const int64_t dayRoom = int64_t(std::min<int32_t>(m->longestDay, BAR_DAY_ROOM)) + 16;
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f <= 0) {
        // No file is still a success with count 0, and the caller gets a buffer with room for
        // today's bars. A longestDay of 240 gives 256 bars of 48 bytes plus 768, or 13056 bytes. A
        // buffer passed in is kept as it is.
        if (!*buffer) *buffer = static_cast<BARDATA*>(MemAlloc(int32_t(dayRoom * int64_t(sizeof(BARDATA)) + 768)));
        return *buffer != nullptr;
    }
    FileCloser closer{f};
    int64_t size = FileSize(f);
    if (size > kMaxFileBytes) return false;
    int64_t bars = size / int64_t(sizeof(BARDATA));
    int64_t d = bars;
    if (limit > 0) {
        // limit counts the room for today as well: 1000 with a dayRoom of 256 leaves 744 bars from
        // the file. A limit not above dayRoom reads none, and zero or less means no limit.
        d = std::min<int64_t>(int64_t(limit) - dayRoom, bars);
        if (limit == dayRoom || d < 0) d = 0;
    }
    if (!*buffer) {
        int64_t bytes = (d + dayRoom) * int64_t(sizeof(BARDATA));
        if (bytes > kMaxFileBytes) return false;
        *buffer = static_cast<BARDATA*>(MemAlloc(int32_t(bytes)));
        if (!*buffer) return false;
    } else {
        // A buffer of the caller's is never overrun, whatever the file holds.
        int64_t room = MemSize(*buffer) / int64_t(sizeof(BARDATA)) - dayRoom;
        d = std::max<int64_t>(0, std::min(d, room));
    }
    if (d == 0) return true;
    // Skips the oldest bars so that the newest d are read: of 5000 bars with d at 744, reading
    // starts at bar 4256, byte 204288.
    if (FileSeek(f, int32_t((bars - d) * int64_t(sizeof(BARDATA))), FILE_BEGIN) < 0) return false;
    count = int32_t(FileRead(f, *buffer, sizeof(BARDATA), uint32_t(d)) / sizeof(BARDATA));
    return true;
}
