/*
 * Splits the body of a quote frame into records and applies them to the in-memory market data.
 * DispatchQuoteBody walks the records and passes those long enough to a handler by type. The price
 * handlers look up market and instrument, compare the record with the stored STKREAL to build
 * change flags, and only then overwrite it, so the order of those steps matters. The result goes
 * into a slot of the change ring, whose address is sent to the main window. Clock and status
 * records change the market itself and post messages instead.
 */
#include "quote_records.h"

#include "latency_log.h"
#include "net_messages.h"
#include "quote_latency.h"
#include "service_rights.h"

#include "foundation/file_helpers.h"
#include "foundation/mem_heap.h"
#include "foundation/startup_env.h"
#include "foundation/time_recorder.h"
#include "marketdata/date_time.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "marketdata/options_data_center.h"
#include "platform/system/clock.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Slots are reused in turn, so a pointer handed to the main window describes its change only until
// kChangeRingSize further changes have been entered.
CHANGEENTRY g_ring[kChangeRingSize];
int g_ringIndex = 0;
int g_latency = -1;  // unknown until first asked

// Copies instead of casting the pointer because wire fields have no alignment: a double may start
// at byte 18 of a body that itself starts anywhere in the frame.
template <class T>
T Get(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A number from the wire as an integer: truncated toward zero, NaN as 0 and
// values beyond the range held at its ends (the conversion itself would be
// undefined for them).
int64_t Truncated(double v)
{
    if (!(v == v)) return 0;
    // 9.2e18 lies just below 2^63 (about 9.223e18), so whatever passes both tests fits the cast.
    if (v >= 9.2e18) return INT64_MAX;
    if (v <= -9.2e18) return INT64_MIN;
    return int64_t(v);
}

// Clamps in 64 bits before narrowing: as int32_t, 3e9 becomes 2147483647, and as uint32_t, -5
// becomes 0. T's limits must themselves fit in int64_t.
template <class T>
T TruncatedTo(double v)
{
    return T(std::clamp<int64_t>(Truncated(v), std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Narrowing a double beyond float's range is undefined, so such values are held at the largest
// finite float of their sign; NaN becomes 0.
float AsFloat(double v)
{
    if (!(v == v)) return 0;
    return float(std::clamp<double>(v, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max()));
}

// A code field from the wire, always terminated.
struct Code {
    char text[22];
    explicit Code(const uint8_t* p)
    {
        std::memcpy(text, p, 21);
        text[21] = '\0';
    }
};

// Fills the slot at g_ringIndex and moves the index on, wrapping to 0 after the last slot. The
// latency measure is taken once the slot is filled but before the main window is told.
CHANGEENTRY* NextEntry(const STKINFO* stock, uint32_t flags)
{
    CHANGEENTRY* e = &g_ring[g_ringIndex];
    g_ringIndex = (g_ringIndex + 1) % kChangeRingSize;
    e->stock = STKPTR(stock);
    e->flags = flags;
    quote_latency::RecordInRing();
    return e;
}

// The high word 1 marks a change entry and sub tells its kind: 5 for quotes and option fields, 6
// for the Info record. Call it after the new values are stored, so that a receiver following the
// entry to the instrument finds them in place.
void Announce(const STKINFO* stock, uint32_t flags, WPARAM sub)
{
    CHANGEENTRY* e = NextEntry(stock, flags);
    SendToMainWindow(WM_NET_DATA_EVENT, WPARAM(1) << 16 | sub, LPARAM(e));
}

// The market and the instrument of a record; false when either is unknown.
bool Lookup(uint16_t key, const char* code, TMarketData** market, const STKINFO** stock)
{
    *market = FindMarketByKey(int16_t(key));
    if (!*market) return false;
    *stock = FindStockInMarket(code, (*market)->marketIndex);
    TimeRecorder::Instance().AttachStock(0, *stock);
    // Callers index reals and snapshots with stock->index straight away, so an instrument beyond
    // the market's current count is refused here.
    return *stock && (*stock)->index < (*market)->stockCount;
}

// Packs the time into the low 18 of 24 bits: seconds from bit 0, minutes from bit 6, hours from
// bit 12. The top six bits belong to something else and are kept. 09:30:05 gives 9 << 12 | 30 << 6
// | 5 = 0x9785, stored low byte first.
void StoreChangeTime(STKREAL& real, const DATETIME& clock)
{
    uint32_t packed = uint32_t(real.time[0]) | uint32_t(real.time[1]) << 8 | uint32_t(real.time[2]) << 16;
    packed = (packed & 0xFC0000u) | (uint32_t(clock.second) & 63) | (uint32_t(clock.minute) & 63) << 6 |
             (uint32_t(clock.hour) & 63) << 12;
    real.time[0] = uint8_t(packed);
    real.time[1] = uint8_t(packed >> 8);
    real.time[2] = uint8_t(packed >> 16);
}

void AppendLine(const char* path, const char* line, int n)
{
    int32_t f = FileOpen(path, "ab");
    if (f < 0) return;
    FileWrite(f, line, 1, uint32_t(n));
    FileClose(f);
}

// Pushes the state held in r to the front of the five-deep history and drops the oldest. It must
// run before r takes the new record, since r is read as the previous state. An empty side (price
// 0) is represented by the last price.
void ShiftSnapshot(TICKSNAPSHOT& s, const STKREAL& r)
{
    std::memmove(s.last + 1, s.last, 4 * sizeof(int32_t));
    std::memmove(s.bid + 1, s.bid, 4 * sizeof(int32_t));
    std::memmove(s.ask + 1, s.ask, 4 * sizeof(int32_t));
    s.last[0] = r.last;
    s.bid[0] = r.bids[0].price ? r.bids[0].price : r.last;
    s.ask[0] = r.asks[0].price ? r.asks[0].price : r.last;
}

// Decides which side a trade at L came from, given ask A and bid B, where 0 means an empty side.
// With A = 1010 and B = 1000, a trade at 1010 is a buy and one at 1000 a sell; in between the
// middle decides, so 1006 is a buy and 1005 itself a sell. All three zero gives no flag.
uint32_t Classify(int32_t A, int32_t B, int32_t L)
{
    if (A != 0 && A <= L) return kChgBuy;
    if (B != 0 && B >= L) return kChgSell;
    if (A == 0 && L != 0) return kChgSell;
    if (B == 0 && L != 0) return kChgBuy;
    // The half-way price in 64 bits: two prices near 2^31 overflow 32.
    if (A != 0 && B != 0) return (int64_t(A) + int64_t(B)) / 2 < L ? kChgBuy : kChgSell;
    return 0;
}

int DepthOf(uint8_t type)
{
    switch (type) {
    case kRecDepth1: case kRecExtended1: return 1;
    case kRecDepth3: return 3;
    case kRecDepth5: case kRecExtended5: return 5;
    case kRecDepth10: return 10;
    default: return 0;
    }
}

// Compares, classifies and then stores one depth record. Until the copies near the end, r still
// holds the previous quote, and the flags, the snapshot and the buy or sell decision all depend on
// that.
void Quote(const QuoteRecordContext& ctx, uint8_t type, const uint8_t* b)
{
    const int N = DepthOf(type);
    const bool ext = type == kRecExtended1 || type == kRecExtended5;
    // Extended records carry a 4-byte settlement at byte 18, which pushes the later fields back by
    // four: the code starts at 46 instead of 42, the bids at 71 instead of 67.
    const int d = ext ? 4 : 0;
    TimeRecorder::Instance().Record(0, true, 0);
    const Code code(b + 42 + d);
    TMarketData* m;
    const STKINFO* stock;
    if (!Lookup(Get<uint16_t>(b), code.text, &m, &stock)) return;
    STKREAL& r = m->reals[stock->index];

    const uint32_t time = Get<uint32_t>(b + 2);
    const int32_t high = Get<int32_t>(b + 6), low = Get<int32_t>(b + 10), last = Get<int32_t>(b + 14);
    const double volume = Get<double>(b + 18 + d);
    const float lastVolume = Get<float>(b + 38 + d);
    const uint8_t* bids = b + 67 + d;
    const uint8_t* asks = bids + 8 * N;

    if (ctx.traceCode[0] && std::strcmp(ctx.traceCode, code.text) == 0) {
        SYSTEMTIME t;
        GetLocalTime(&t);
        char path[64], line[128];
        std::snprintf(path, sizeof path, ".\\%s-%04u%02u%02u.txt", ctx.traceCode, t.wYear, t.wMonth, t.wDay);
        int n = std::snprintf(line, sizeof line, "<%02u:%02u:%02u:%03u> %i %.0f %u\r\n", t.wHour, t.wMinute, t.wSecond,
                              t.wMilliseconds, last, volume, unsigned(GetTickCount()));
        AppendLine(path, line, n);
    }
    // The command-line switch is tested last, so it is consulted only for the configured test
    // instrument.
    if (m->marketKey == ctx.testMarket && std::strcmp(code.text, ctx.testCode) == 0 && LatencyTestOn()) {
        SYSTEMTIME t;
        GetLocalTime(&t);
        if (!ext) {
            // The ask price is printed as three pairs of decimal digits: 93015 comes out as 09,
            // 30, 15.
            const uint32_t askPrice = Get<uint32_t>(asks), askVolume = Get<uint32_t>(asks + 4);
            char path[32], line[128];
            std::snprintf(path, sizeof path, ".\\Lt%04u%02u%02u.csv", t.wYear, t.wMonth, t.wDay);
            int n = std::snprintf(line, sizeof line, "%02u, %02u, %02u, %03u, %04u, %04d, %02u, %02u, %02u, %03u\r\n",
                                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, Get<uint32_t>(bids),
                                  Get<int32_t>(bids + 4), askPrice / 10000, askPrice % 10000 / 100, askPrice % 100,
                                  askVolume);
            AppendLine(path, line, n);
        } else {
            LatencyLog().push_back(type == kRecExtended1 ? DataLogUnit::FromType5(t, b) : DataLogUnit::FromType6(t, b));
        }
    }

    uint32_t flags = 0;
    // A stored volume of 0 counts as not yet known, so the first record raises no volume flag.
    // Comparing whole numbers ignores fractions: 100.2 against 100.9 is no change.
    if (Truncated(lastVolume) != Truncated(r.lastVolume) && r.lastVolume != 0) flags |= kChgLastVolume;
    if (last != r.last) flags |= kChgLast;
    if (Truncated(volume) != Truncated(r.volume) && r.volume != 0) flags |= kChgVolume;
    if (ext && Get<int32_t>(b + 18) != r.settlement) flags |= kChgSettle;
    // Index types have no book changes reported, though any levels in the record are still stored
    // below.
    if (!m->IsIndexType(stock->type)) {
        for (int k = 0; k < N; ++k) {
            const int32_t bp = Get<int32_t>(bids + 8 * k), ap = Get<int32_t>(asks + 8 * k);
            const uint32_t bv = Get<uint32_t>(bids + 8 * k + 4), av = Get<uint32_t>(asks + 8 * k + 4);
            const STKLEVEL &sb = r.bids[k], &sa = r.asks[k];
            if (bp != sb.price) flags |= k == 0 ? kChgBid1 : kChgBidDeep;
            if (ap != sa.price) flags |= k == 0 ? kChgAsk1 : kChgAskDeep;
            if (bv != sb.volume && sb.volume != 0) flags |= k == 0 ? kChgBidVol1 : kChgBidVolDeep;
            if (av != sa.volume && sa.volume != 0) flags |= k == 0 ? kChgAskVol1 : kChgAskVolDeep;
        }
    }
    // A tick is a growth of the total volume or, for price-tick types, a mere change of the last
    // price. A volume that falls back does not count by itself.
    if (volume > r.volume || ((flags & kChgLast) && m->IsPriceTickType(stock->type))) {
        ShiftSnapshot(m->snapshots[stock->index], r);
        flags |= kChgTick;
        // The trade is judged against the book as it stood before this record, which is why the
        // levels are stored only afterwards. The record's own book serves only when both stored
        // best prices are 0.
        int32_t A = r.asks[0].price, B = r.bids[0].price;
        if (A == 0 && B == 0) {
            A = Get<int32_t>(asks);
            B = Get<int32_t>(bids);
        }
        flags |= Classify(A, B, last);
    }
    // Only the N levels the record carries are replaced; deeper ones keep their earlier values.
    for (int k = 0; k < N; ++k) {
        std::memcpy(&r.bids[k], bids + 8 * k, 8);
        std::memcpy(&r.asks[k], asks + 8 * k, 8);
    }
    // Must come before the copies below, which would make these comparisons equal. A record that
    // changes nothing leaves the market clock and the change time alone.
    if (high != r.high || low != r.low || last != r.last || flags) {
        m->TickClock(time);
        StoreChangeTime(r, m->marketClock);
    }
    // The copies rely on the byte layout of STKREAL: bytes 38 to 73 take high, low, last, volume
    // and what follows, in wire order. An extended record needs three copies because its
    // settlement sits in the middle and goes to byte 20. A change to the struct must be matched
    // here and in IndexQuote and Info.
    auto* raw = reinterpret_cast<uint8_t*>(&r);
    if (!ext) {
        std::memcpy(raw + 38, b + 6, 36);
    } else {
        std::memcpy(raw + 38, b + 6, 12);
        std::memcpy(raw + 20, b + 18, 4);
        std::memcpy(raw + 50, b + 22, 24);
    }
    std::memcpy(raw + 242, b + 63 + d, 4);
    Announce(stock, flags, 5);
}

// Handles a record that has no book and no volume of the last trade; the latter is derived from
// the growth of the total volume, so r.volume must stay untouched until the copies at the end.
void IndexQuote(const uint8_t* b)
{
    TimeRecorder::Instance().Record(0, true, 0);
    const Code code(b + 50);
    TMarketData* m;
    const STKINFO* stock;
    if (!Lookup(Get<uint16_t>(b), code.text, &m, &stock)) return;
    STKREAL& r = m->reals[stock->index];
    const int32_t high = Get<int32_t>(b + 6), low = Get<int32_t>(b + 10), last = Get<int32_t>(b + 14);
    const double volume = Get<double>(b + 18);
    if (high != r.high || low != r.low || last != r.last) {
        m->TickClock(Get<uint32_t>(b + 2));
        StoreChangeTime(r, m->marketClock);
    }
    uint32_t flags = 0;
    if (last != r.last) flags |= kChgLast;
    if (Truncated(volume) != Truncated(r.volume) && r.volume != 0) flags |= kChgVolume;
    bool tick = volume > r.volume || ((flags & kChgLast) && m->IsPriceTickType(stock->type));
    double lastVolume = volume - r.volume;
    // A stored total of 1200 and a new one of 1250 give 50. The first record and a falling total
    // give 0, as their difference is no trade.
    if (lastVolume < -0.000001 || r.volume == 0) lastVolume = 0;
    if (tick) {
        ShiftSnapshot(m->snapshots[stock->index], r);
        flags |= kChgTick;
        if (Truncated(lastVolume) != Truncated(r.lastVolume) && r.lastVolume != 0) flags |= kChgLastVolume;
        r.lastVolume = AsFloat(lastVolume);
    }
    auto* raw = reinterpret_cast<uint8_t*>(&r);
    std::memcpy(raw + 38, b + 6, 12);
    std::memcpy(raw + 50, b + 18, 8);
    std::memcpy(raw + 62, b + 26, 8);
    std::memcpy(raw + 32, b + 40, 6);
    Announce(stock, flags, 5);
}

void Info(const uint8_t* b)
{
    TimeRecorder::Instance().Record(0, true, 0);
    const Code code(b + 34);
    TMarketData* m;
    const STKINFO* stock;
    if (!Lookup(Get<uint16_t>(b), code.text, &m, &stock)) return;
    STKREAL& r = m->reals[stock->index];
    auto* raw = reinterpret_cast<uint8_t*>(&r);
    std::memcpy(raw, b + 2, 32);
    // Without a previous settlement the previous close stands in, so later readers find 0 only if
    // both are missing.
    if (r.prevSettle == 0) r.prevSettle = r.prevClose;
    std::memcpy(raw + 246, b + 55, 8);
    Announce(stock, kChgSettle, 6);
}

// After the market key and the code, from byte 23 on, come 10-byte items: a 2-byte id and a
// double. A length of 43 holds two items; a remainder under 10 bytes is ignored. Unknown ids are
// skipped, and one announcement covers the whole record.
void OptionFields(const uint8_t* b, int length)
{
    const Code code(b + 2);
    TMarketData* m = FindMarketByKey(Get<int16_t>(b));
    if (!m) return;
    const STKINFO* stock = FindStockInMarket(code.text, m->marketIndex);
    if (!stock) return;
    OptionsDataCenter* center = OptionsDataCenter::GetCenter();
    const STKPTR key(stock);
    for (int p = 23; p + 10 <= length; p += 10) {
        const uint16_t id = Get<uint16_t>(b + p);
        const double value = Get<double>(b + p + 2);
        int position = -1;
        switch (id) {
        case 6: position = 88; break;
        case 3008: position = 96; break;
        case 3009: position = 104; break;
        case 3010: position = 112; break;
        case 3011: position = 120; break;
        case 3012: position = 128; break;
        case 3013: position = 136; break;
        case 3003: {
            const int32_t style = TruncatedTo<int32_t>(value);
            center->SetOptionsField(key, &style, 84, 4);
            break;
        }
        case 3005: {
            const uint32_t ymd = TruncatedTo<uint32_t>(value);
            // Repacks a decimal date into bit fields: 20240315 becomes 15 << 11 | 3 << 16 | 2024
            // << 20, with the bits below the day left 0.
            const uint32_t packed = (ymd % 100) << 11 | (ymd / 100 % 100) << 16 | (ymd / 10000) << 20;
            center->SetExpiryDate(key, packed);
            const uint8_t known = 1;
            center->SetOptionsField(key, &known, 60, 1);
            break;
        }
        default: break;
        }
        if (position >= 0) center->SetOptionsField(key, &value, position, 8);
    }
    Announce(stock, kChgOption, 5);
}

// Moves the market's clock to the given time. The day is compared before the clock is set, as
// afterwards a new day could no longer be noticed.
void MarketTime(uint16_t key, uint32_t date, uint32_t time)
{
    const uint8_t index = FindMarketIndex(int16_t(key));
    TMarketData* m = index == 255 ? nullptr : GetMarket(index);
    if (!m) return;
    DATETIME d;
    d.FromYmdHms(date, time);
    const DATETIME& clock = m->marketClock;
    if (d.day != clock.day) {
        m->newDay = 1;
        const uint8_t old = m->status;
        m->status = 2;
        // The message packs new status, market index and old status from the low byte up: market 3
        // going from 5 to 2 gives 0x050302.
        PostToMainWindow(WM_NET_DATA_EVENT, 3, LPARAM(index) << 8 | 2 | LPARAM(old) << 16);
    }
    // A repeated time stops here, so the trading day is not recomputed and no minute message is
    // posted.
    if (d.day == clock.day && d.hour == clock.hour && d.minute == clock.minute && d.second == clock.second) return;
    m->SetMarketTime(d);
    m->UpdateTradingDay();
    const DATETIME folded = DATETIME::FoldNightHour(d, m->GetFridayNightLimit());
    const PACKTIME utc = GetReferMgr().MarketTimeToUtc(index, folded.ToPackTime());
    CurrentPackTime = utc;
    DATETIME u;
    u.FromPackTime(utc);
    // Sends the minute of the day in UTC: 13:30 is 810.
    PostToMainWindow(WM_NET_DATA_EVENT, 2, LPARAM(u.hour * 60 + u.minute));
}

void MarketState(const uint8_t* b)
{
    const uint16_t key = Get<uint16_t>(b);
    const uint8_t state = b[2];
    const uint8_t index = FindMarketIndex(int16_t(key));
    TMarketData* m = index == 255 ? nullptr : GetMarket(index);
    if (!m) return;
    if (state != m->status) {
        const uint8_t old = m->status;
        m->status = state;
        PostToMainWindow(WM_NET_DATA_EVENT, 3, LPARAM(index) << 8 | state | LPARAM(old) << 16);
    }
    // The status is already stored at this point, so if MarketTime also finds a new day, its
    // message names 2 as the old status too.
    if (state == 2) MarketTime(key, Get<uint32_t>(b + 3), Get<uint32_t>(b + 7));
}

// The smallest body each type is read with; a shorter record is skipped.
int MinimumBody(uint8_t type)
{
    // Depth records need 67 bytes up to the book plus 16 per level: 67 + 16 * 5 = 147 for five
    // levels, and 4 more when extended. Raise these numbers whenever a handler reads further,
    // since handlers such as Quote do no length check of their own.
    switch (type) {
    case kRecDepth1: return 83;
    case kRecDepth3: return 115;
    case kRecDepth5: return 147;
    case kRecDepth10: return 227;
    case kRecExtended1: return 87;
    case kRecExtended5: return 151;
    case kRecIndex: case kRecInfo: return 71;
    case kRecOptionFields: return 23;
    case kRecMarketTime: return 10;
    case kRecMarketState: return 11;
    case kRecNotice: return 2;
    default: return 0;
    }
}

}  // namespace

CHANGEENTRY* ChangeRing() { return g_ring; }
// The slot to be filled next; the newest entry is the one before it, which for 0 is the last slot
// of the ring.
int ChangeRingIndex() { return g_ringIndex; }

// Scans the command line once and remembers the answer; ResetLatencyTestSwitch makes the next call
// scan again. Any argument containing the text counts.
bool LatencyTestOn()
{
    if (g_latency < 0) {
        g_latency = 0;
        for (const std::string& a : NetCommandLine())
            if (a.find("/latency") != std::string::npos) g_latency = 1;
    }
    return g_latency == 1;
}

void ResetLatencyTestSwitch() { g_latency = -1; }

// Returns length when the body is done with, even if parts were ignored, and -1 only for a kick
// notice meant for this login.
int DispatchQuoteBody(const QuoteRecordContext& ctx, const uint8_t* body, int length, uint8_t frameType)
{
    if (frameType == kFrameKicked) {
        // A notice that is too short or names another session is dropped and the connection goes
        // on.
        if (length < 4 || Get<uint32_t>(body) != LoginSessionId) return length;
        // The main window frees the copy; a short notice is padded with zeros.
        auto* copy = static_cast<uint8_t*>(MemAlloc(kKickedNoticeSize));
        if (copy) std::memcpy(copy, body, size_t(std::min(length, kKickedNoticeSize)));
        // Ownership passes to the main window only if the post succeeds; otherwise the copy is
        // freed here. If the allocation failed, the message still goes out with a null pointer.
        if (!PostToMainWindow(WM_NET_CONNECTION_LOST, 2, LPARAM(copy)) && copy) MemFree(copy);
        return -1;
    }
    if (frameType != kFrameQuoteRecords && frameType != kFrameQuoteRecords2) return length;
    int pos = 0;
    while (length - pos >= 2) {
        const uint16_t header = Get<uint16_t>(body + pos);
        // The low six bits are the type and the upper ten the body length, at most 1023: 0x14C0
        // plus the type announces 83 bytes.
        const uint8_t type = header & 0x3F;
        const int n = header >> 6;
        // A record running past the body ends the walk; the ones before it have already taken
        // effect.
        if (n > length - pos - 2) break;
        const uint8_t* b = body + pos + 2;
        if (n >= MinimumBody(type)) {
            switch (type) {
            case kRecDepth1: case kRecDepth3: case kRecDepth5: case kRecDepth10: case kRecExtended1: case kRecExtended5:
                Quote(ctx, type, b);
                break;
            case kRecIndex: IndexQuote(b); break;
            case kRecInfo: Info(b); break;
            case kRecOptionFields: OptionFields(b, n); break;
            case kRecMessages:
                if (ctx.requestRealtimeMessages) ctx.requestRealtimeMessages();
                break;
            case kRecMarketTime: MarketTime(Get<uint16_t>(b), Get<uint32_t>(b + 2), Get<uint32_t>(b + 6)); break;
            case kRecMarketState: MarketState(b); break;
            case kRecNotice:
                if (Get<uint16_t>(b) == kNoticeRestart) PostToMainWindow(WM_NET_DATA_EVENT, WPARAM(2) << 16 | kNoticeRestart, 0);
                break;
            default: break;
            }
        }
        // Steps by the announced length whatever the handler read, so unknown types, short records
        // and extra trailing bytes do not disturb the next record. Even an empty record advances
        // by 2, so the loop ends.
        pos += 2 + n;
    }
    return length;
}
