// The replies of the asynchronous phase, by frame type. Every reply type has
// a least length and every count it carries must fit in its body: anything
// else is a protocol failure and closes the connection, so nothing is ever
// read past a body. Codes from a reply become parts of file names only when
// they end within their field and are safe path parts.
#include "info_replies.h"

#include "history_requests.h"
#include "info_requests.h"
#include "net_messages.h"
#include "normal_clnt.h"
#include "request_ring.h"
#include "service_rights.h"
#include "wire_values.h"

#include "foundation/configure_mgr.h"
#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "foundation/startup_env.h"
#include "foundation/user_folder.h"
#include "marketdata/bar_merge.h"
#include "marketdata/bond_info.h"
#include "marketdata/file_replace.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_data.h"
#include "marketdata/market_files.h"
#include "marketdata/market_info.h"
#include "marketdata/stkptr.h"
#include "marketdata/stock_lookup.h"
#include "platform/files/fileapi.h"
#include "platform/files/path.h"
#include "platform/windows/window.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Bars calls this for each packet that brings bars. SetBarFileMerger(nullptr) puts MergeBarFile
// back rather than leaving it empty.
BarFileMerger g_barMerger = MergeBarFile;
// Null until SetRankingViews is called; Ranking tests it before each use and then simply finds no
// view.
RankingViewFinder g_viewFinder = nullptr;
RapidChangeRepaint g_repaint = nullptr;

// One frame of a reply as the handlers see it. It owns nothing: head and body belong to the caller
// of HandleReply, so neither may be kept after a handler returns.
struct Packet {
    const NetFrameHeader& head;
    const uint8_t* body;
    int length;
    bool First() const { return head.packetIndex == 0; }
    // A packet count of 0 also counts as last, so such a reply still gets its closing steps.
    bool Last() const { return head.packetIndex + 1 >= head.packetCount; }
    // The share of packets received, counting this one: index 1 of 4 gives 2 * 100 / 4 = 50. A
    // count of 0 gives 100 instead of a division by zero.
    uint32_t Progress() const
    {
        return head.packetCount ? uint32_t(head.packetIndex + 1) * 100 / head.packetCount : 100;
    }
};

// The market of a key in a reply; null when unknown.
TMarketData* MarketOfKey(uint16_t key)
{
    // 255 is the index that stands for "no such market". The handlers then drop the packet but
    // return 0, so an unknown key does not close the connection.
    uint8_t index = FindMarketIndex(int16_t(key));
    return index == 255 ? nullptr : GetMarket(index);
}

// A code field of a reply as a text; empty when it does not end within its
// field or could lead out of a folder.
std::string CheckedCode(const uint8_t* field)
{
    const char* text = reinterpret_cast<const char*>(field);
    // A field is 21 bytes with its terminator, so a code has at most 20 characters; a length of 21
    // means no zero was found.
    size_t n = strnlen(text, 21);
    if (n == 21 || !IsSafePathCode(text, 21)) return {};
    return std::string(text, n);
}

// The handle of the instrument; none when it is not in the market.
STKPTR StockOf(const TMarketData& m, const std::string& code)
{
    // An empty code, which is what CheckedCode gives for a rejected field, is not looked up at
    // all.
    const STKINFO* s = code.empty() ? nullptr : FindStockInMarket(code.c_str(), m.marketIndex);
    return s ? STKPTR(s) : STKPTR();
}

// Tells the main window that data is ready: the type goes in the upper 16 bits of wParam, 16 bits
// of detail in the lower. Type 10 at 50 percent gives 10 << 16 | 50 = 655410.
void Announce(uint32_t type, uint32_t low, LPARAM lParam)
{
    PostToMainWindow(WM_INFO_DATA, WPARAM(type << 16 | (low & 0xFFFF)), lParam);
}

// The instrument travels as its packed handle. One that is not in the market has no handle, so its
// data may have been stored without any message being sent.
void AnnounceStock(uint32_t type, uint32_t low, const STKPTR& stock)
{
    if (!stock.IsNone()) Announce(type, low, LPARAM(stock.Packed()));
}

std::string FolderOf(const std::string& path) { return path.substr(0, LastSeparator(path)); }

// True only when every byte was written. Size 0 succeeds without touching the file, so callers
// need not treat empty data apart.
bool WriteAll(int32_t f, const void* data, uint32_t size) { return size == 0 || FileWrite(f, data, 1, size) == size; }

// The day's volume and last price catch up with the last tick received.
void CatchUpQuote(TMarketData& m, const STKPTR& stock, const uint8_t* tick)
{
    // The market may have no quote table, and the index must lie inside the stock count before the
    // table is used.
    if (stock.IsNone() || !m.reals || stock.index >= m.stockCount) return;
    STKREAL& q = m.reals[stock.index];
    const double volume = wire::F64(tick + 9);
    // Volume is taken as the measure of age: a quote with the same or a higher volume is at least
    // as recent as the tick, so its last price stays.
    if (q.volume < volume) {
        q.volume = volume;
        std::memcpy(&q.last, tick + 5, 4);
    }
}

// Turns one 44-byte wire point into a file record. Price, volume and amount sit at the same
// offsets in both layouts; form 2 then has counters before the open, high and low, the other has
// them after the amount. memcpy is used because wire offsets need not be aligned.
void ConvertTrendPoint(const uint8_t* w, uint8_t form, TRENDDATA& t)
{
    std::memset(&t, 0, sizeof t);
    std::memcpy(&t.price, w, 4);
    t.volume = wire::F64(w + 8);
    t.amount = wire::F64(w + 16);
    if (form == 2) {
        std::memcpy(&t.open, w + 28, 4);
        std::memcpy(&t.high, w + 32, 4);
        std::memcpy(&t.low, w + 36, 4);
        std::memcpy(&t.counter44, w + 24, 2);
        std::memcpy(&t.counter46, w + 26, 2);
        std::memcpy(&t.counter48, w + 4, 4);
    } else {
        std::memcpy(&t.openInterest, w + 4, 4);
        std::memcpy(&t.open, w + 24, 4);
        std::memcpy(&t.high, w + 28, 4);
        std::memcpy(&t.low, w + 32, 4);
        // Total volume less the part sent at offset 36: a total of 1000 with a part of 400 leaves
        // 600.
        t.volumeRest = float(wire::F64(w + 8) - double(wire::F32(w + 36)));
        std::memcpy(&t.volumePart, w + 36, 4);
        std::memcpy(&t.average, w + 40, 4);
    }
}

// Stores intraday points in the instrument's trend file and announces them. The body holds the
// market key at 0, the code at 2, the form at 25 and the points from 26.
int Trend(const Packet& p)
{
    if (p.length < 26) return -1;
    const bool first = p.First();
    int rest = p.length - 26;
    // The first packet carries 24 bytes of header data before its points. No data at all is
    // accepted, but 1 to 23 bytes cannot hold that part and fail the reply.
    if (first && rest > 0 && rest < 24) return -1;
    TMarketData* m = MarketOfKey(wire::U16(p.body));
    if (!m) return 0;
    const std::string code = CheckedCode(p.body + 2);
    const std::string path = TrendFilePath(*m, code.c_str());
    if (path.empty()) return 0;
    MakeDirs(FolderOf(path).c_str());
    if (rest == 0) return 0;
    const uint8_t form = p.body[25];
    const uint8_t* points = p.body + 26;
    // The steps below count on this open keeping what the file holds: the size read later decides
    // where the new points go.
    int32_t f = FileOpen(path.c_str(), "wb");
    if (first) {
        if (f >= 0) {
            TRENDHEAD head{};
            head.date = m->marketClock;
            head.form = form;
            // The 24 bytes from the server fill the header from its byte 25 on; the fields before
            // that are set here from the market clock and the form.
            std::memcpy(reinterpret_cast<uint8_t*>(&head) + 25, points, 24);
            FileSeek(f, 0, 0);
            WriteAll(f, &head, sizeof head);
        }
        points += 24;
        rest -= 24;
        if (rest == 0) {
            if (f >= 0) FileClose(f);
            return 0;
        }
    }
    const int n = rest / 44;
    if (n > 0 && f >= 0) {
        // Whole points only; the first packet replaces the last point held,
        // which the request asked for again.
        uint32_t size = FileSize(f);
        // Counts whole points after the header. With 10 points held, a first packet of 3 starts at
        // index 9, replaces the tenth and leaves 12. Later packets start at the end.
        uint32_t held = size >= sizeof(TRENDHEAD) ? (size - sizeof(TRENDHEAD)) / sizeof(TRENDDATA) : 0;
        if (first && held > 0) --held;
        const uint32_t at = uint32_t(sizeof(TRENDHEAD)) + held * uint32_t(sizeof(TRENDDATA));
        std::vector<TRENDDATA> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) ConvertTrendPoint(points + 44 * i, form, out[size_t(i)]);
        FileSeek(f, int32_t(at), 0);
        // The cut comes after a complete write, so a failed write does not also shorten the file.
        // It drops whatever followed the last new point.
        if (WriteAll(f, out.data(), uint32_t(n) * uint32_t(sizeof(TRENDDATA))))
            FileTruncate(f, int32_t(at + uint32_t(n) * sizeof(TRENDDATA)));
    }
    if (f >= 0) FileClose(f);
    if (n > 0 || p.Last()) AnnounceStock(10, p.Progress(), StockOf(*m, code));
    return 0;
}

// Appends tick records; the header is written into an empty file. The
// number of ticks the file holds afterwards, -1 when the write failed (the
// file is then deleted).
int AppendTicks(const std::string& path, const TMarketData& m, uint32_t serverCount, const uint8_t* ticks, int n)
{
    // As in Trend, the existing content is expected to survive this open; the size decides between
    // writing a header and appending.
    int32_t f = FileOpen(path.c_str(), "wb");
    if (f < 0) return -1;
    bool ok = true;
    if (n > 0) {
        uint32_t size = FileSize(f);
        if (size < sizeof(TICKFILEHEAD)) {
            TICKFILEHEAD head{m.marketClock, int32_t(serverCount)};
            FileSeek(f, 0, 0);
            ok = WriteAll(f, &head, sizeof head);
            size = sizeof head;
        }
        // Whole records only, so a torn tail never shifts the new ones.
        const uint32_t at = size - (size - sizeof(TICKFILEHEAD)) % sizeof(TICKREC);
        // With 21-byte records and 50 bytes after the header, 50 % 21 = 8 bytes are torn, so
        // writing starts 42 bytes after the header.
        FileSeek(f, int32_t(at), 0);
        // The records go to the file exactly as received, so TICKREC must be as long as the
        // 21-byte wire tick by which the callers count n.
        ok = ok && WriteAll(f, ticks, uint32_t(n) * uint32_t(sizeof(TICKREC)));
        if (ok) FileTruncate(f, int32_t(at + uint32_t(n) * sizeof(TICKREC)));
    }
    const uint32_t size = FileSize(f);
    FileClose(f);
    // After a failed write the end of the file is in doubt, so the whole file goes and the ticks
    // must be fetched again. With n at 0 nothing was written and the file stays.
    if (n > 0 && !ok) {
        DeleteFileA(path.c_str());
        return -1;
    }
    return size >= sizeof(TICKFILEHEAD) ? int((size - sizeof(TICKFILEHEAD)) / sizeof(TICKREC)) : 0;
}

// Stores the short run of latest ticks in a file apart from the full day's. Ticks start at byte
// 27, 21 bytes each; a remainder is ignored.
int RecentTicks(const Packet& p)
{
    if (p.length < 27) return -1;
    TMarketData* m = MarketOfKey(wire::U16(p.body));
    if (!m) return 0;
    const std::string code = CheckedCode(p.body + 2);
    const std::string path = TickFilePath(*m, code.c_str(), true);
    if (path.empty()) return 0;
    MakeDirs(FolderOf(path).c_str());
    // The first packet removes the earlier file, so a reply replaces the old run and its later
    // packets append to the new one.
    if (p.First()) DeleteFileA(path.c_str());
    const int n = (p.length - 27) / 21;
    const uint8_t* ticks = p.body + 27;
    AppendTicks(path, *m, 0, ticks, n);
    if (n > 0 || p.Last()) {
        const STKPTR stock = StockOf(*m, code);
        // Only the final tick of the last packet is compared with the quote, as the newest of the
        // reply.
        if (n > 0 && p.Last()) CatchUpQuote(*m, stock, ticks + 21 * (n - 1));
        AnnounceStock(11, p.Progress(), stock);
    }
    return 0;
}

// Asks for the ticks that follow those held. A linked client that can request ticks gets the task;
// otherwise a request goes into the queue with the held count as its starting value.
void RequestNextTicks(const TMarketData& m, const std::string& code, const STKPTR& stock, uint32_t held)
{
    const InfoClientLink* link = GetInfoClientLink();
    if (link && link->requestTicks && !stock.IsNone()) {
        link->requestTicks(stock, 0);
        return;
    }
    NetRequest q;
    q.kind = kReqTicks;
    q.market = m.marketIndex;
    // The field takes at most 20 bytes of code, the longest CheckedCode lets through.
    std::memcpy(q.code, code.data(), std::min<size_t>(code.size(), 20));
    q.valueA = held;
    QueueRequest(q);
}

// Adds a stretch of the day's ticks to the tick file and asks for more until the file holds as
// many as the server reports at byte 29. Ticks start at byte 33.
int Ticks(const Packet& p)
{
    if (p.length < 33) return -1;
    TMarketData* m = MarketOfKey(wire::U16(p.body));
    if (!m) return 0;
    const std::string code = CheckedCode(p.body + 2);
    const std::string path = TickFilePath(*m, code.c_str(), false);
    if (path.empty()) return 0;
    MakeDirs(FolderOf(path).c_str());
    const uint32_t serverCount = wire::U32(p.body + 29);
    const int n = (p.length - 33) / 21;
    const uint8_t* ticks = p.body + 33;
    const int held = AppendTicks(path, *m, serverCount, ticks, n);
    if (n > 0 || p.Last()) {
        const STKPTR stock = StockOf(*m, code);
        if (n > 0 && p.Last()) {
            CatchUpQuote(*m, stock, ticks + 21 * (n - 1));
            // With 2000 ticks held of 5000, the next request starts at 2000. Asking needs at least
            // one tick in this last packet, so an empty answer ends the chain, and a failed write
            // (-1) does too.
            if (held >= 0 && uint32_t(held) < serverCount) RequestNextTicks(*m, code, stock, uint32_t(held));
        }
        uint32_t percent = p.Progress();
        // Progress is measured against the server's tick count, not the packets: 2000 of 5000 is
        // 40. The product is formed in 64 bits so that a large count cannot wrap, and a failed
        // write counts as 0.
        if (n > 0) percent = serverCount == 0 ? 100 : uint32_t(uint64_t(held < 0 ? 0 : held) * 100 / serverCount);
        // The file can hold more ticks than the count in this packet, so the figure is capped at
        // 100.
        AnnounceStock(20, std::min<uint32_t>(percent, 100), stock);
    }
    return 0;
}

// Hands bars to the merger and announces them by period. The body holds the period at 0, the
// market key at 1, the code at 3 and 46-byte bars from 28.
int Bars(const Packet& p)
{
    if (p.length < 28) return -1;
    TMarketData* m = MarketOfKey(wire::U16(p.body + 1));
    if (!m) return 0;
    const uint8_t period = p.body[0];
    const std::string code = CheckedCode(p.body + 3);
    const int n = (p.length - 28) / 46;
    if (n > 0) {
        // Several periods share one file: 0 to 3 use code 1, while 7 and 8 have their own and the
        // rest from 4 up use 4. Period 2 thus goes to file 1 and period 5 to file 4.
        const int32_t fileCode = period == 8 ? 8 : period == 7 ? 7 : period >= 4 ? 4 : 1;
        const std::string path = BarFilePath(*m, code.c_str(), fileCode);
        if (!path.empty()) {
            MakeDirs(FolderOf(path).c_str());
            if (g_barMerger) g_barMerger(path.c_str(), p.body + 28, period, n, m->marketIndex);
        }
    }
    // A reply that brings no bar in any packet ends its request for good:
    // noted before the announcement, whose reload would ask again.
    static bool barsCame = false;
    // The flag lives on between calls to cover all packets of a reply, so packets of two bar
    // replies must not be mixed.
    if (p.First()) barsCame = false;
    if (n > 0) barsCame = true;
    // The oldest open request is marked only if it is a bar request for this market and code.
    // HandleReply completes the request after this function returns, so it can still be found
    // here.
    if (p.Last() && !barsCame)
        if (const NetRequest* q = OldestUnansweredRequest();
            q && q->kind == kReqBars && q->market == m->marketIndex && code == std::string(q->code, strnlen(q->code, 20)))
            NoteEmptyBarAnswer(*q);
    const STKPTR stock = StockOf(*m, code);
    // Progress sits in the second byte and the period in the lowest: 50 percent of period 5 gives
    // 50 << 8 | 5 = 12805.
    AnnounceStock(12, (p.Progress() & 0xFF) << 8 | period, stock);
    // A second message with 0xFF in place of the percentage follows when the value at byte 24 is
    // 500.
    if (p.Last() && wire::U32(p.body + 24) == 500) AnnounceStock(12, 0xFF00u | period, stock);
    return 0;
}

// Sets a file's last-write time to a packed UTC time.
void SetFileTimeUtc(const std::string& path, PACKTIME t)
{
    // Starting from zero leaves seconds and milliseconds at 0, as the packed time is read down to
    // the minute.
    SYSTEMTIME utc{};
    utc.wYear = WORD(PackTimeYear(t));
    utc.wMonth = WORD(PackTimeMonth(t));
    utc.wDay = WORD(PackTimeDay(t));
    utc.wHour = WORD(PackTimeHour(t));
    utc.wMinute = WORD(PackTimeMinute(t));
    SetFileLastWriteTime(path.c_str(), utc);
}

// Appends weight records to the instrument's .wgt file. The code is at byte 6, the records run
// from byte 27 to the end of the body and are stored unchanged.
int Weights(const Packet& p)
{
    if (p.length < 27) return -1;
    TMarketData* m = MarketOfKey(wire::U16(p.body));
    if (!m) return 0;
    const std::string code = CheckedCode(p.body + 6);
    if (code.empty()) return 0;
    const std::string folder = m->DataFolder() + "\\weight";
    const std::string path = folder + "\\" + code + ".wgt";
    MakeDirs(folder.c_str());
    bool written = false;
    int32_t f = FileOpen(path.c_str(), "wb");
    if (f >= 0) {
        FileSeek(f, 0, 2);
        written = WriteAll(f, p.body + 27, uint32_t(p.length - 27));
        FileClose(f);
        // A partly written record would shift all that follow, so the whole file is dropped.
        if (!written) DeleteFileA(path.c_str());
    }
    if (p.Last()) {
        if (written) {
            // CurrentPackTime is a shared value and must be refreshed before it is read for the
            // file's time.
            UpdateCurrentPackTime();
            SetFileTimeUtc(path, CurrentPackTime);
        }
        AnnounceStock(18, 0, StockOf(*m, code));
    }
    return 0;
}

// Turns one wire point of a past day into a file record. Form 2 points are 28 bytes and carry open
// interest; the others are 36 bytes and carry a second price and an average.
void ConvertHistoryPoint(const uint8_t* w, uint8_t form, HTRENDPOINT& h)
{
    std::memset(&h, 0, sizeof h);
    std::memcpy(&h.price, w, 4);
    if (form == 2) {
        std::memcpy(&h.volume, w + 8, 8);
        std::memcpy(&h.amount, w + 16, 8);
        std::memcpy(&h.openInterest, w + 4, 4);
        std::memcpy(&h.carried32, w + 24, 2);
        std::memcpy(&h.carried34, w + 26, 2);
    } else {
        std::memcpy(&h.price2, w + 4, 4);
        std::memcpy(&h.average, w + 8, 4);
        std::memcpy(&h.volume, w + 12, 8);
        std::memcpy(&h.amount, w + 20, 8);
        // The first 8 bytes of cleared36 take the volume less the part at offset 28, the next 8
        // that part itself.
        const double rest = wire::F64(w + 12) - wire::F64(w + 28);
        std::memcpy(h.cleared36, &rest, 8);
        std::memcpy(h.cleared36 + 8, w + 28, 8);
    }
}

// Collects one past day of points in a file of its own, then merges that day into the instrument's
// history. The body holds the key at 0, the code at 2, the day at 23, the form at 27 and data from
// 28.
int HistoryTrend(const Packet& p)
{
    if (p.length < 28) return -1;
    TMarketData* m = MarketOfKey(wire::U16(p.body));
    if (!m) return 0;
    const std::string code = CheckedCode(p.body + 2);
    const PACKTIME day = wire::U32(p.body + 23);
    const uint8_t form = p.body[27];
    const std::string path = HistoryTrendDayFilePath(*m, code.c_str(), day);
    if (path.empty()) return 0;
    MakeDirs(FolderOf(path).c_str());
    const uint8_t* w = p.body + 28;
    int rest = p.length - 28;
    int32_t f = FileOpen(path.c_str(), p.First() ? "wb" : "ab");
    if (p.First()) {
        // The first packet must bring 20 bytes of header data. A shorter one is dropped without
        // closing the connection.
        if (rest < 20) {
            if (f >= 0) FileClose(f);
            return 0;
        }
        if (f >= 0) {
            TRENDHEAD head{};
            head.date.FromPackTime(day);
            head.date.ClearTime();
            head.form = form;
            std::memcpy(reinterpret_cast<uint8_t*>(&head) + 25, w, 20);
            FileSeek(f, 0, 0);
            WriteAll(f, &head, sizeof head);
            // Points left from an earlier reply for the same day are cut off here; otherwise the
            // new ones would be appended after them.
            FileTruncate(f, int32_t(sizeof head));
        }
        w += 20;
        rest -= 20;
    }
    const int size = form == 2 ? 28 : 36;
    const int n = rest / size;
    if (n > 0 && f >= 0) {
        std::vector<HTRENDPOINT> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const uint8_t* point = w + size * i;
            // The volume's offset depends on the form. The emptiness test uses the raw point, and
            // the first point of a packet is converted even when empty, having none before it to
            // repeat.
            const double volume = wire::F64(point + (form == 2 ? 8 : 12));
            // An empty minute repeats the minute before it in this packet.
            if (i > 0 && (wire::U32(point) == 0 || volume < 1.0))
                out[size_t(i)] = out[size_t(i - 1)];
            else
                ConvertHistoryPoint(point, form, out[size_t(i)]);
        }
        FileSeek(f, 0, 2);
        WriteAll(f, out.data(), uint32_t(n) * uint32_t(sizeof(HTRENDPOINT)));
    }
    if (f >= 0) FileClose(f);
    if (p.Last()) {
        const STKPTR stock = StockOf(*m, code);
        if (!stock.IsNone()) {
            DATETIME date;
            date.FromPackTime(day);
            date.ClearTime();
            if (n > 0) {
                // The day file is deleted after the merge call, not before, and stays when the
                // last packet brings no points.
                MergeHistoryTrendDay(stock, date);
                DeleteFileA(path.c_str());
            }
            struct {
                int32_t stock;
                uint32_t day;
            } note{stock.Packed(), day};
            // The note lives on this stack frame, so the message has to be handled before the call
            // returns; a posted message would point to memory already gone.
            SendToMainWindow(WM_INFO_DATA, WPARAM(31) << 16, LPARAM(&note));
        }
    }
    return 0;
}

// Fills in the short names of stocks already in the table. Entries are 42 bytes from byte 6: a
// 21-byte code, then the name.
int ShortNames(const Packet& p)
{
    if (p.length < 6) return -1;
    TMarketData* m = MarketOfKey(wire::U16(p.body));
    if (!m || !m->aliases) return 0;
    const int n = (p.length - 6) / 42;
    for (int i = 0; i < n; ++i) {
        const uint8_t* entry = p.body + 6 + 42 * i;
        for (uint16_t s = 0; s < m->stockCount; ++s) {
            // All 21 bytes are compared, so the bytes after the code's terminator must match too.
            // An entry with no match changes nothing.
            if (std::memcmp(m->stocks[s].code, entry, 21) != 0) continue;
            std::memcpy(m->aliases[s], entry + 21, STOCK_ALIAS_SIZE);
            // The name comes from the wire without a check, so its last byte is forced to zero to
            // end the text.
            m->aliases[s][STOCK_ALIAS_SIZE - 1] = '\0';
            break;
        }
    }
    m->NameTableChanged();
    if (p.Last()) {
        // Memory is updated with every packet, but the file is replaced once, after the last one.
        ReplaceFileContents(NativePath(m->DataFilePath("nametble")), m->aliases, size_t(m->stockCount) * STOCK_ALIAS_SIZE);
        Announce(51, 0, m->marketIndex);
    }
    return 0;
}

// Gathers the market's code table in a temporary file over several requests. A batch that does not
// reach the total asks for the next one through the main window; the final one replaces the table
// and reloads it.
int CodeTable(const Packet& p)
{
    if (p.length < 14) return -1;
    const uint16_t first = wire::U16(p.body + 8), count = wire::U16(p.body + 10), total = wire::U16(p.body + 12);
    // The announced count must fit in the body: 10 records need 14 + 52 * 10 = 534 bytes. A longer
    // body is accepted.
    if (14 + 52 * int(count) > p.length) return -1;
    TMarketData* m = MarketOfKey(wire::U16(p.body + 6));
    if (!m) return 0;
    MakeDirs(m->DataFolder().c_str());
    const std::string temp = m->DataFilePath("codetemp");
    std::vector<uint8_t> records(size_t(count) * sizeof(STKINFO), 0);
    for (int i = 0; i < count; ++i) {
        std::memcpy(&records[size_t(i) * sizeof(STKINFO)], p.body + 14 + 52 * i, 52);
        // Byte 52, right after the copied wire part, receives the local market index; the rest of
        // the record stays zero.
        records[size_t(i) * sizeof(STKINFO) + 52] = m->marketIndex;
    }
    int32_t f = FileOpen(temp.c_str(), "wb");
    if (f >= 0) {
        const uint32_t size = FileSize(f);
        const uint32_t whole = size - size % sizeof(STKINFO);
        // A torn record from an interrupted write is cut off first, so the new ones start on a
        // record boundary.
        FileTruncate(f, int32_t(whole));
        FileSeek(f, int32_t(whole), 0);
        WriteAll(f, records.data(), uint32_t(records.size()));
        FileClose(f);
    }
    if (!p.Last()) return 0;
    const uint8_t marketIndex = m->marketIndex;
    // first is the position of this batch: 200 + 100 of 300 completes the table, 100 + 100 does
    // not.
    if (int(first) + int(count) >= int(total)) {
        std::string table;
        if (!ReadWholeFile(NativePath(temp), table, size_t(m->capacity) * sizeof(STKINFO) + sizeof(STKINFO)))
            return 0;
        // Keeps whole records and no more than the market has room for, whatever the server sent.
        table.resize(std::min<size_t>(table.size() / sizeof(STKINFO), m->capacity) * sizeof(STKINFO));
        if (!ReplaceFileContents(NativePath(m->DataFilePath("nametbl")), table.data(), table.size())) return 0;
        // The temporary file goes only after the table was replaced; if that fails, the old table
        // stays in use.
        DeleteFileA(temp.c_str());
        // The records are read back through the market's own loading, which
        // sets positions, trims texts, checks codes and renews the code index.
        m->LoadNameTable();
        // Short names are matched to stocks by position, and the new table may have moved them, so
        // the old names cannot stay.
        if (m->aliases) std::memset(m->aliases, 0, size_t(m->capacity) * STOCK_ALIAS_SIZE);
        m->NameTableChanged();
        // The main window is told which step comes next: 3 when bonds are enabled for this market,
        // 2 when it keeps short names. With neither, the table is finished and announced as type
        // 51.
        if (m->HasBondTypes() && ConfigureMgr::Instance()->GetInt(4, "Parameter", "EnableBonds", 1) > 0)
            PostToMainWindow(WM_CODE_TABLE_STAGE, WPARAM(marketIndex) << 16 | 3, 0);
        else if (m->aliases)
            PostToMainWindow(WM_CODE_TABLE_STAGE, WPARAM(marketIndex) << 16 | 2, 0);
        else
            Announce(51, 0, marketIndex);
    } else {
        // The batch header goes to the receiver of the message, which then owns it and must
        // release it with delete[]. It is freed here only if posting fails.
        auto* head = new uint8_t[14];
        std::memcpy(head, p.body, 14);
        if (!PostToMainWindow(WM_CODE_TABLE_STAGE, WPARAM(marketIndex) << 16 | 1, LPARAM(head))) delete[] head;
    }
    return 0;
}

// The whole of a private file; false when it cannot be read.
bool ReadPrivate(const std::string& path, std::string& out)
{
    const int file = CreatePrivateFileA(path.c_str(), GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return false;
    out.clear();
    char buf[8192];
    DWORD n = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buf, sizeof buf, &n)) && n > 0) out.append(buf, n);
    CloseHandle(file);
    // The end of the file is a successful read of 0 bytes, so false means a real read error; out
    // may then hold part of the file.
    return ok;
}

// A new numbered file holding the data, created exclusively in the folder
// (a system path ending in '\\'); its number or -1.
int NewNumberedFile(const std::string& folder, const std::string& data)
{
    // Two calls within the same second draw the same numbers. Creating the file exclusively
    // settles that: a name already taken leads to the next draw.
    std::srand(unsigned(std::time(nullptr)));
    for (int attempt = 0; attempt < 100000; ++attempt) {
        // Keeps the number within 0 to 32767 on every platform.
        const int r = std::rand() & 0x7FFF;
        const std::string path = folder + std::to_string(r) + ".tmp";
        const int file = CreatePrivateFileA(path.c_str(), GENERIC_WRITE, CREATE_NEW);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) continue;  // taken
            return -1;
        }
        const bool ok = WriteAll(file, data.data(), uint32_t(data.size()));
        const bool closed = CloseHandle(file);
        // A failed close counts as a failed write, since data may not have reached the file. The
        // file is removed so that no number is given out for it.
        if (!ok || !closed) {
            DeleteFileA(path.c_str());
            return -1;
        }
        return r;
    }
    return -1;
}

// Collects the ranking data in sortdata.tmp and delivers it by the mode of the waiting sort
// request: mode 1 updates the quotes directly, other modes give the view a numbered file.
int Ranking(const Packet& p)
{
    const std::string folder = RankingFolder();
    if (folder.empty()) return 0;
    const std::string data = folder + "sortdata.tmp";
    // The first packet empties the file, later ones append to it.
    const int file = CreatePrivateFileA(data.c_str(), GENERIC_WRITE, p.First() ? CREATE_ALWAYS : OPEN_ALWAYS);
    if (file != INVALID_HANDLE_VALUE) {
        // Byte 0 of the body is not stored. HandleReply has already turned away empty bodies, so
        // length - 1 cannot be negative.
        if (SetFilePointer(file, 0, FILE_END) == INVALID_SET_FILE_POINTER || !WriteAll(file, p.body + 1, uint32_t(p.length - 1)))
            NetTrace("ranking data not stored");
        CloseHandle(file);
    }
    if (!p.Last()) return 0;
    intptr_t window = 0;
    uint32_t mode = 0;
    // HandleReply completes the request after this function returns, so it can still be looked up
    // here. A negative value means that no one is waiting.
    const int value = TNormalClnt::FindSortRequest(&window, &mode);
    if (value < 0) return 0;
    std::string bytes;
    if (!ReadPrivate(data, bytes)) return 0;
    DeleteFileA(data.c_str());
    if (mode == 1) {
        // Records are 12 bytes: market key, stock index, current and reference value. An
        // incomplete one at the end is ignored.
        for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
            const auto* r = reinterpret_cast<const uint8_t*>(bytes.data() + at);
            TMarketData* m = MarketOfKey(wire::U16(r));
            const uint16_t index = wire::U16(r + 2);
            if (!m || !m->reals || index >= m->stockCount) continue;
            const int32_t current = int32_t(wire::U32(r + 4)), reference = int32_t(wire::U32(r + 8));
            // The change in percent: 1050 against 1000 gives 5.0. A reference of 0 gives 0 instead
            // of a division by zero.
            const float change = reference == 0 ? 0.0f : float(double(current - reference) * 100.0 / reference);
            std::memcpy(m->reals[index].field74, &change, 4);
        }
        if (g_viewFinder && g_repaint) {
            if (HWND view = g_viewFinder(window, 8193)) g_repaint(view);
        }
        return 0;
    }
    const int number = NewNumberedFile(folder, bytes);
    if (number < 0) return 0;
    // In mode 2 the stored value is the window itself, which may have closed since the request,
    // hence the IsWindow test. Other modes ask the view finder.
    HWND target = nullptr;
    if (mode == 2)
        target = IsWindow(HWND(window)) ? HWND(window) : nullptr;
    else if (g_viewFinder)
        target = g_viewFinder(window, 0);
    // The message carries the file's number, from which the receiver can build the name in the
    // ranking folder, and the value of the sort request.
    if (target) PostMessageA(target, WM_RANKING_READY, WPARAM(number), LPARAM(value));
    return 0;
}

// The message files are replaced whole, never rewritten in place.
bool WriteWhole(const char* path, const uint8_t* data, uint32_t size)
{
    return ReplaceFileContents(NativePath(path), data, size);
}

// Stores system messages (kind 1) or real-time messages (kinds 2 and 3) and announces them when
// something was written. Other kinds are ignored.
int Messages(const Packet& p)
{
    if (p.length < 12) return -1;
    const uint16_t kind = wire::U16(p.body);
    // Held in 64 bits so that the product with the record size cannot wrap for a huge count and
    // pass the length check.
    const uint64_t n = wire::U32(p.body + 8);
    if (12 + uint64_t(kMessageRecordSize) * n > uint64_t(p.length)) return -1;
    // Extra bytes after the records do not close the connection, but nothing is stored from such a
    // packet.
    if (n == 0 || uint64_t(p.length - 12) != kMessageRecordSize * n) return 0;
    const uint8_t* records = p.body + 12;
    bool written = false;
    if (kind == 1) {
        written = WriteWhole(SystemMessageFile().c_str(), records, uint32_t(n * kMessageRecordSize));
    } else if (kind == 2 || kind == 3) {
        uint64_t skip = 0;
        int32_t f = FileOpen(RealtimeMessageFile().c_str(), "rb");
        if (f < 0) f = FileOpen(".\\RTMSG.TMP", "rb");  // see LastStoredMessageId
        if (f >= 0) {
            const uint32_t size = FileSize(f);
            FileClose(f);
            // The last id is used only when the file consists of whole records. Records up to that
            // id are skipped from the front, which relies on ascending ids: with 120 stored, 118,
            // 120, 121, 122 leaves the last two.
            if (size >= uint32_t(kMessageRecordSize) && size % kMessageRecordSize == 0) {
                const uint32_t last = LastStoredMessageId();
                while (skip < n && wire::U32(records + skip * kMessageRecordSize) <= last) ++skip;
            }
        }
        // When every record is already known, the file stays as it is and nothing is announced.
        if (skip < n)
            written = WriteWhole(RealtimeMessageFile().c_str(), records + skip * kMessageRecordSize,
                                 uint32_t((n - skip) * kMessageRecordSize));
    }
    if (written && p.Last()) Announce(120, kind, 0);
    return 0;
}

// Merges records keyed by {u16 market key, 21-byte code} into a file: a
// record with a stored key replaces it where it stands, others are added.
bool MergeKeyedRecords(const char* path, const uint8_t* records, int n, size_t size)
{
    std::string file;
    ReadWholeFile(NativePath(path), file, 64u << 20);
    file.erase(file.size() - file.size() % size);  // a torn last record goes
    // The market key must match in both bytes, the code up to its terminator, so differing bytes
    // after the terminator do not make a new key.
    auto sameKey = [](const char* a, const uint8_t* b) {
        return std::memcmp(a, b, 2) == 0 && std::strncmp(a + 2, reinterpret_cast<const char*>(b) + 2, 21) == 0;
    };
    for (int i = 0; i < n; ++i) {
        const uint8_t* r = records + size * size_t(i);
        // The search also covers records added earlier in this call, so of two with the same key
        // in one packet the later one remains.
        size_t at = 0;
        while (at < file.size() && !sameKey(file.data() + at, r)) at += size;
        if (at < file.size())
            std::memcpy(&file[at], r, size);
        else
            file.append(reinterpret_cast<const char*>(r), size);
    }
    return ReplaceFileContents(NativePath(path), file.data(), file.size());
}

// Merges bond descriptions from byte 28 on into one file shared by all markets; a remainder
// shorter than a record is ignored.
int BondsInfo(const Packet& p)
{
    if (p.length < 28) return -1;
    const int n = (p.length - 28) / int(sizeof(BONDINFO));
    MergeKeyedRecords("..\\cfg\\BondsInfo.dat", p.body + 28, n, sizeof(BONDINFO));
    if (p.Last()) Announce(121, 0, 0);
    return 0;
}

// Merges bond values from byte 24 on. This is the step after stage 3 of CodeTable.
int BondValues(const Packet& p)
{
    if (p.length < 24) return -1;
    TMarketData* m = MarketOfKey(wire::U16(p.body + 1));
    if (!m) return 0;
    const int n = (p.length - 24) / int(sizeof(BONDVALUE));
    MergeKeyedRecords("..\\cfg\\BondValue.dat", p.body + 24, n, sizeof(BONDVALUE));
    if (p.Last()) {
        // A market of kind 1 goes on to stage 2, the same stage CodeTable posts for short names;
        // for the others the code table is now complete.
        if (m->info.kind == 1)
            PostToMainWindow(WM_CODE_TABLE_STAGE, WPARAM(m->marketIndex) << 16 | 2, 0);
        else
            Announce(51, 0, m->marketIndex);
    }
    return 0;
}

}  // namespace

void SetBarFileMerger(BarFileMerger merger) { g_barMerger = merger ? merger : MergeBarFile; }

// Either argument may be null: Ranking repaints only with both set, and without a finder it
// reaches only windows given directly by mode 2.
void SetRankingViews(RankingViewFinder finder, RapidChangeRepaint repaint)
{
    g_viewFinder = finder;
    g_repaint = repaint;
}

// Creates the folder if needed and returns it with the trailing separator that NewNumberedFile
// expects. An empty result means there is no folder, and Ranking then drops the packet.
std::string RankingFolder()
{
    std::string folder = std::string(UserFolder) + "Ranking";
    if (!CreatePrivateDirectoryA(folder.c_str())) return {};
    return folder + "\\";
}

// Passes one frame to the handler of its type. -1 tells the caller to close the connection; 0
// means carry on, also when a handler found nothing to store.
int TNormalClnt::HandleReply(const NetFrameHeader& head, const uint8_t* body, int length)
{
    if (length <= 0) return 0;
    const Packet p{head, body, length};
    int r = 0;
    switch (head.type) {
    case kFrameRefused:
        if (length < 3) return -1;
        if (body[2] >= 20) {
            // The text may lack a terminator, so the search stops at the end of the body. It is
            // cut to 255 bytes, which requires errorText to hold at least 256.
            const size_t n = std::min<size_t>(strnlen(reinterpret_cast<const char*>(body + 3), size_t(length - 3)), 255);
            std::memcpy(errorText, body + 3, n);
            errorText[n] = '\0';
            PostToMainWindow(WM_SERVER_TEXT, 0, 0);
        }
        break;
    case kFramePassword:
        SetError("用户密码修改成功，下次登录时请使用新密码。  ");
        PostToMainWindow(WM_SERVER_TEXT, 0, 0);
        break;
    case kFrameLoginTaken: {
        if (length < 4) return -1;
        // A notice for another login session is ignored and the connection stays open.
        if (wire::U32(body) != LoginSessionId) return 0;
        // The block is zeroed and filled with at most 148 bytes, so a short body leaves zeros
        // behind it. Once posted it belongs to the receiver, which must release it with MemFree.
        auto* notice = static_cast<uint8_t*>(MemAlloc(148));
        if (notice) {
            std::memset(notice, 0, 148);
            std::memcpy(notice, body, size_t(std::min(length, 148)));
            if (!PostToMainWindow(WM_NET_CONNECTION_LOST, 2, LPARAM(notice))) MemFree(notice);
        }
        // The connection ends here even if the notice could not be allocated or posted.
        return -1;
    }
    case kFrameTrend: r = Trend(p); break;
    case kFrameRecentTicks: r = RecentTicks(p); break;
    case kFrameTicks: r = Ticks(p); break;
    case kFrameBars: r = Bars(p); break;
    case kFrameWeights: r = Weights(p); break;
    case kFrameHistoryTrend: r = HistoryTrend(p); break;
    case kFrameNameTable: r = ShortNames(p); break;
    case kFrameCodeTable: r = CodeTable(p); break;
    case kFrameSortData: r = Ranking(p); break;
    case kFrameMessages: r = Messages(p); break;
    case kFrameBondsInfo: r = BondsInfo(p); break;
    case kFrameBondValues: r = BondValues(p); break;
    default: return -1;
    }
    if (r < 0) return -1;
    // The request is completed after the handler has run, because Bars and Ranking still look it
    // up. A failed reply does not get this far.
    if (p.Last()) CompleteRequest(head);
    return 0;
}
