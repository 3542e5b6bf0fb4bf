/*
 * Decides which part of an instrument's bars, ticks, trend or weights the local file lacks, and
 * queues a request for just that part. Each TNormalClnt method runs a planning function that
 * compares the file with the market's clock or trading day, then passes the resulting
 * HistoryRequest to Queue; -1 means nothing was asked. Planning is not a mere question: it may cut
 * or delete the local file and raise the live quote, so pending requests are checked before the
 * file is touched. A small list of empty answers, shared by all callers, keeps a bar series from
 * asking in vain all day.
 */
#include "history_requests.h"

#include "normal_clnt.h"
#include "request_ring.h"
#include "service_rights.h"

#include "foundation/display_settings.h"
#include "foundation/file_helpers.h"
#include "marketdata/bar_merge.h"
#include "marketdata/date_time.h"
#include "marketdata/market_data.h"
#include "marketdata/market_files.h"
#include "marketdata/market_info.h"
#include "marketdata/refer_mgr.h"
#include "platform/files/fileapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Must stay above kMinutesPerDay, since the trim looks at the bar 1440 places before the last one.
constexpr int32_t kTrimReadBars = BAR_DAY_ROOM;  // 1444
constexpr int32_t kMinutesPerDay = 1440;

bool IsDayFile(int32_t fileCode) { return fileCode >= 8 && fileCode <= 12; }

TMarketData* MarketOf(uint8_t market) { return market < MarketCount ? MarketTable[market] : nullptr; }

// Leaves the time of day out, so two results compare as whole days.
PACKTIME DateOf(const DATETIME& d) { return MakePackTime(uint32_t(d.year), uint32_t(d.month), uint32_t(d.day)); }

// A UTC time moved by whole hours into the market's zone, date only.
PACKTIME ShiftedDate(PACKTIME utc, int32_t zoneHours)
{
    DATETIME d;
    d.FromPackTime(utc);
    d.hour += zoneHours;
    // 22:00 UTC in a zone of +8 gives hour 30, which becomes 06:00 of the next day; a negative
    // hour steps back in the same way.
    while (d.hour >= 24) {
        d.hour -= 24;
        d.NextDay();
    }
    while (d.hour < 0) {
        d.hour += 24;
        d.PrevDay();
    }
    return DateOf(d);
}

bool ValidMinuteTime(PACKTIME t)
{
    return PackTimeMonth(t) >= 1 && PackTimeMonth(t) <= 12 && PackTimeDay(t) != 0 && PackTimeHour(t) <= 23 &&
           PackTimeMinute(t) < 60;
}

// Gives -1 when the file can't be opened, which callers tell apart from 0 bars. The division drops
// an incomplete record at the end.
int32_t BarCount(const std::string& path)
{
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f <= 0) return -1;
    int32_t n = int32_t(FileSize(f) / sizeof(BARDATA));
    FileClose(f);
    return n;
}

bool ReadBars(const std::string& path, int32_t first, int32_t count, BARDATA* out)
{
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f <= 0) return false;
    // FileRead's result is compared in bytes, so a short read fails as a whole.
    bool ok = FileSeek(f, first * int32_t(sizeof(BARDATA)), 0) >= 0 &&
              FileRead(f, out, sizeof(BARDATA), uint32_t(count)) == uint32_t(count) * sizeof(BARDATA);
    FileClose(f);
    return ok;
}

bool CutBars(const std::string& path, int32_t bars)
{
    int32_t f = FileOpen(path.c_str(), "r+b");
    if (f <= 0) return false;
    bool ok = FileTruncate(f, bars * int32_t(sizeof(BARDATA))) >= 0;
    FileClose(f);
    return ok;
}

}  // namespace

// Several periods share one file: 4, 5 and 6 all read the 5-minute file, and what no test catches,
// 8 to 12, reads the day file.
int32_t BarFileCodeOfPeriod(uint8_t period, int32_t customMinutes)
{
    if (period <= 2 || period >= 128) return BAR_FILE_MIN1;
    if (period == 3) {
        // Multiples of 60 also divide by 5, so 60 is tested first: 120 custom minutes use the
        // 60-minute file, 45 the 5-minute file and 7 the 1-minute file. Zero or negative minutes
        // fall through to the 1-minute file.
        if (customMinutes > 0 && customMinutes % 60 == 0) return BAR_FILE_MIN60;
        if (customMinutes > 0 && customMinutes % 5 == 0) return BAR_FILE_MIN5;
        return BAR_FILE_MIN1;
    }
    if (period <= 6 || period >= 15) return BAR_FILE_MIN5;
    if (period == 7 || period == 13 || period == 14) return BAR_FILE_MIN60;
    return BAR_FILE_DAY;
}

// Steps a single minute for every file that is not a day file, also for 5- and 60-minute bars.
// 23:59 becomes 00:00 of the next day, and an invalid minute time comes back unchanged.
PACKTIME NextBarTime(PACKTIME t, bool dayFile)
{
    DATETIME d;
    d.FromPackTime(t);
    if (dayFile) {
        d.NextDay();
        d.ClearTime();
        return d.ToPackTime();
    }
    if (!ValidMinuteTime(t)) return t;
    if (++d.minute == 60) {
        d.minute = 0;
        if (++d.hour == 24) {
            d.hour = 0;
            d.NextDay();
        }
    }
    return d.ToPackTime();
}

// The mirror of NextBarTime: 00:00 becomes 23:59 of the day before.
PACKTIME PrevBarTime(PACKTIME t, bool dayFile)
{
    DATETIME d;
    d.FromPackTime(t);
    if (dayFile) {
        d.PrevDay();
        d.ClearTime();
        return d.ToPackTime();
    }
    if (!ValidMinuteTime(t)) return t;
    if (--d.minute < 0) {
        d.minute = 59;
        if (--d.hour < 0) {
            d.hour = 23;
            d.PrevDay();
        }
    }
    return d.ToPackTime();
}

bool TrimStaleBarFile(uint8_t market, const std::string& path, int32_t fileCode)
{
    TMarketData* m = MarketOf(market);
    if (!m || path.empty() || !FileExists(path.c_str())) return false;
    const PACKTIME written = FileTimeUtc(path);
    if (!written) return false;
    // The write time is moved into the market's zone first, as the UTC date can differ from the
    // market's near midnight.
    if (ShiftedDate(written, m->info.timeZone) >= DateOf(m->marketClock)) return false;

    const int32_t bars = BarCount(path);
    if (bars < 0) return false;
    int32_t keep = bars;
    if (IsDayFile(fileCode)) {
        keep = std::max(bars - 5, 0);
    } else if (bars <= 1) {
        keep = 0;
    } else {
        // The last date's bars are looked for in the tail alone, so a long file is not read whole.
        const int32_t taken = std::min(bars, kTrimReadBars);
        std::vector<BARDATA> tail(static_cast<size_t>(taken));
        if (!ReadBars(path, bars - taken, taken, tail.data())) return false;
        const PACKTIME lastDate = PackTimeDate(tail[size_t(taken - 1)].time);
        // A date has 1440 minutes, so if the bar 1440 places before the last still has its date,
        // the file holds more bars than the date can. Nothing in it is kept then.
        if (taken > kMinutesPerDay && PackTimeDate(tail[size_t(taken - 1 - kMinutesPerDay)].time) == lastDate) {
            keep = 0;
        } else {
            int32_t k = taken - 1;
            while (k > 0 && PackTimeDate(tail[size_t(k - 1)].time) == lastDate) --k;
            // k counts within the tail and is turned back into a file position. With 2000 bars,
            // 240 of them on the last date, the tail holds 1444, k stops at 1204 and 2000 - 1444 +
            // 1204 = 1760 bars stay.
            keep = bars - taken + k;
        }
    }
    if (keep == bars) return false;
    if (!CutBars(path, keep)) return false;
    // Cutting would make the file look freshly written, and PrepareBarRange would then take it as
    // up to date and ask for nothing. The old time has to be put back.
    SetFileTimeUtc(path, written);
    return true;
}

// The range is worked out from the first and last bar of the file as it stands, so any trimming
// has to come before. An empty or unreadable file leaves both ends at 0, which asks for
// everything. When endValue and older are both set, endValue wins.
bool PrepareBarRange(uint8_t market, const std::string& path, int32_t fileCode, bool endValue, bool older,
                     PACKTIME* start, PACKTIME* end)
{
    TMarketData* m = MarketOf(market);
    *start = 0;
    *end = 0;
    const int32_t bars = path.empty() ? -1 : BarCount(path);
    if (bars < 1) return true;  // no file, or not one whole bar: the whole history
    const bool day = IsDayFile(fileCode);
    BARDATA first, last;
    if (!ReadBars(path, 0, 1, &first) || !ReadBars(path, bars - 1, 1, &last)) return true;
    if (!m) return false;

    const int32_t friday = m->GetFridayNightLimit();
    const PACKTIME tradeDate = PackTimeDate(DATETIME::FoldNightHour(m->marketClock, friday).ToPackTime());
    DATETIME afterLast;
    afterLast.FromPackTime(PackTimeDate(last.time));
    afterLast.NextDay();
    // True without endValue only if a whole day lies between the last bar and the trading date.
    // With a last bar on Monday, a trading date of Tuesday asks for nothing newer, while Wednesday
    // does.
    if (endValue || (DateOf(afterLast) < tradeDate && !older)) {
        PACKTIME written = FileTimeUtc(path);
        if (ReferMgr) written = ReferMgr->UtcTimeToMarket(market, written);
        DATETIME w;
        w.FromPackTime(written);
        w = DATETIME::UnfoldNightHour(w, friday, m->HasNightSession(), m->info.close);
        // A file already written on the market's date is not asked for again, even if its last bar
        // is old; endValue overrides this.
        if (DateOf(w) < DateOf(m->marketClock) || endValue) {
            *start = NextBarTime(last.time, day);
            *end = 0;
            return true;
        }
        return false;
    }
    // A file that has reached MaxDataRecords is not extended backwards any more.
    if (older && bars < MaxDataRecords) {
        *end = PrevBarTime(first.time, day);
        *start = 0;
        return true;
    }
    return false;
}

bool PlanBarRequest(uint8_t market, uint16_t stockIndex, bool endValue, uint8_t period, int32_t customMinutes,
                    bool older, intptr_t requester, HistoryRequest* out)
{
    TMarketData* m = MarketOf(market);
    if (!m || !out || stockIndex >= m->stockCount || !m->stocks) return false;
    const STKINFO& s = m->stocks[stockIndex];
    if (!HasMarketRight(market, s.type)) return false;
    const int32_t fileCode = BarFileCodeOfPeriod(period, customMinutes);
    const std::string path = BarFilePath(*m, s.code, fileCode);
    if (path.empty()) return false;
    // The trim must precede the range: the request starts after the last bar left, so the bars cut
    // off are fetched again.
    TrimStaleBarFile(market, path, fileCode);
    PACKTIME start = 0, end = 0;
    if (!PrepareBarRange(market, path, fileCode, endValue, older, &start, &end)) return false;
    *out = HistoryRequest{};
    out->kind = 8;
    out->market = market;
    out->stockIndex = stockIndex;
    // Cuts a code to the 20 characters the field can hold and always terminates it.
    std::snprintf(out->code, sizeof out->code, "%s", s.code);
    out->selector = fileCode;
    out->valueA = start;
    out->valueB = end;
    out->requester = requester;
    return true;
}

namespace {

// On success stock points into the market's own table, not at a copy. The index is checked before
// the entry is used, the market right after it.
bool StartRequest(TMarketData* m, uint8_t market, uint16_t stockIndex, const STKINFO** stock)
{
    if (!m || stockIndex >= m->stockCount || !m->stocks) return false;
    *stock = &m->stocks[stockIndex];
    return HasMarketRight(market, (*stock)->type);
}

void FillRequest(HistoryRequest* out, int32_t kind, uint8_t market, uint16_t stockIndex, const char* code,
                 uint32_t valueA, intptr_t requester)
{
    *out = HistoryRequest{};
    out->kind = kind;
    out->market = market;
    out->stockIndex = stockIndex;
    std::snprintf(out->code, sizeof out->code, "%s", code);
    out->valueA = valueA;
    out->requester = requester;
}

uint32_t SizeOfFile(const std::string& path)
{
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f <= 0) return 0;
    uint32_t n = FileSize(f);
    FileClose(f);
    return n;
}

// Reads in units of one byte, so the returned count is compared with n directly; a file shorter
// than asked fails.
bool ReadAt(const std::string& path, uint32_t offset, void* out, uint32_t n)
{
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f <= 0) return false;
    bool ok = FileSeek(f, int32_t(offset), 0) >= 0 && FileRead(f, out, 1, n) == n;
    FileClose(f);
    return ok;
}

int32_t MinuteOfDay(const DATETIME& d) { return d.hour * 60 + d.minute; }

}  // namespace

// Ticks count from 0, so the number held is also the index of the next one to ask for. A file that
// is deleted leaves the start at 0.
bool PlanTickRequest(uint8_t market, uint16_t stockIndex, intptr_t requester, HistoryRequest* out,
                     TickPendingCheck pending)
{
    TMarketData* m = MarketOf(market);
    const STKINFO* s = nullptr;
    if (!out || !StartRequest(m, market, stockIndex, &s)) return false;
    const std::string path = TickFilePath(*m, s->code, false);
    if (path.empty()) return false;
    uint32_t from = 0;
    if (FileExists(path.c_str())) {
        const uint32_t size = SizeOfFile(path);
        // The size test keeps the unsigned subtraction from wrapping when the file is shorter than
        // its head.
        const int32_t held = size > sizeof(TICKFILEHEAD) ? int32_t((size - sizeof(TICKFILEHEAD)) / sizeof(TICKREC)) : 0;
        // Asked before anything is deleted, as an answer still on its way belongs to this file.
        if (pending && pending(s->code, market, held)) return false;
        TICKFILEHEAD head{};
        if (!ReadAt(path, 0, &head, sizeof head) || !head.started.SameDate(m->marketClock)) {
            DeleteFileA(path.c_str());
        } else if (m->IsOpenOrInitial()) {
            if (MinuteOfDay(head.started) < int32_t(m->info.open)) DeleteFileA(path.c_str());
            else from = uint32_t(held);
        } else if (held < head.serverCount) {
            from = uint32_t(held);
        } else {
            return false;
        }
    }
    FillRequest(out, 13, market, stockIndex, s->code, from, requester);
    return true;
}

// Besides planning, this can correct the live quote from the file, even when it then returns false
// because no request is needed.
bool PlanTrendRequest(uint8_t market, uint16_t stockIndex, intptr_t requester, HistoryRequest* out,
                      TrendPendingCheck pending)
{
    TMarketData* m = MarketOf(market);
    const STKINFO* s = nullptr;
    if (!out || !StartRequest(m, market, stockIndex, &s)) return false;
    const std::string path = TrendFilePath(*m, s->code);
    if (path.empty()) return false;
    if (pending && pending(s->code, market)) return false;
    bool request = true;
    uint32_t points = 0;
    if (FileExists(path.c_str())) {
        TRENDHEAD head{};
        bool kept = true;
        if (!ReadAt(path, 0, &head, sizeof head) || !head.date.SameDate(m->marketClock)) {
            DeleteFileA(path.c_str());
            kept = false;
        } else if (m->IsOpenOrInitial()) {
            if (MinuteOfDay(head.date) < int32_t(m->info.open)) {
                DeleteFileA(path.c_str());
                kept = false;
            }
        } else {
            // A closed market with today's file needs no request, but the file still goes through
            // the quote update below.
            request = false;
        }
        if (kept) {
            const uint32_t size = SizeOfFile(path);
            points = size > sizeof(TRENDHEAD) ? (size - sizeof(TRENDHEAD)) / sizeof(TRENDDATA) : 0;
            TRENDDATA last{};
            if (points > 0 && m->reals &&
                ReadAt(path, uint32_t(sizeof(TRENDHEAD) + (points - 1) * sizeof(TRENDDATA)), &last, sizeof last)) {
                STKREAL& real = m->reals[stockIndex];
                // The day's volume shows which side is further on: with 5000 in the quote and 5200
                // in the last point, volume and price are both taken from the file; otherwise the
                // quote stays.
                if (real.volume < last.volume) {
                    real.volume = last.volume;
                    real.last = last.price;
                }
            }
        }
    }
    if (!request) return false;
    // The last point held is asked for again, not the one after it: 121 points ask from index 120.
    // With no points the start is 0, which the test keeps from wrapping below zero.
    FillRequest(out, 9, market, stockIndex, s->code, points > 0 ? points - 1 : 0, requester);
    return true;
}

// Returns an empty path for a null or empty code, one that fills its field without a terminator,
// or one IsSafePathCode refuses; PlanWeightRequest then stops. The length is tested before the
// code is used as a string.
std::string WeightFilePath(const TMarketData& market, const char* code)
{
    if (!code || !code[0] || strnlen(code, sizeof(STKINFO::code)) >= sizeof(STKINFO::code) ||
        !IsSafePathCode(code, sizeof(STKINFO::code)))
        return {};
    return market.DataFolder() + "\\weight\\" + code + ".wgt";
}

bool PlanWeightRequest(uint8_t market, uint16_t stockIndex, intptr_t requester, HistoryRequest* out)
{
    TMarketData* m = MarketOf(market);
    const STKINFO* s = nullptr;
    if (!out || !StartRequest(m, market, stockIndex, &s)) return false;
    const std::string path = WeightFilePath(*m, s->code);
    if (path.empty()) return false;
    if (FileExists(path.c_str())) {
        DATETIME written;
        written.FromPackTime(FileTimeUtc(path));
        written.hour += m->info.timeZone;
        // The hour must be back within 0 to 23, with the day moved along, before the time can be
        // compared with the open.
        while (written.hour >= 24) {
            written.hour -= 24;
            written.NextDay();
        }
        while (written.hour < 0) {
            written.hour += 24;
            written.PrevDay();
        }
        if (MinuteOfDay(written) < int32_t(m->info.open)) {
            // Written before the open: it belongs to the trading day before.
            int guard = 0;
            // Goes back at least one day and on to a trading day; the guard ends the search after
            // 366 steps. With an open at minute 570, a file written on Tuesday at 08:00 (480)
            // counts as Monday's if Monday was a trading day, and is outdated on Tuesday.
            do {
                written.PrevDay();
            } while (!m->IsTradingDay(written) && ++guard < 366);
        }
        // Only a file of an earlier trading day is outdated. One dated later
        // than the market's day (the machine's clock ahead of the server's)
        // is kept: deleting it would fetch it again after every answer, as
        // the chart the answer reloads asks once more.
        written.ClearTime();
        // A copy, so clearing its time leaves the market's trading day as it is.
        DATETIME day = m->tradingDay;
        day.ClearTime();
        if (!(written < day)) return false;
        DeleteFileA(path.c_str());
    }
    FillRequest(out, 12, market, stockIndex, s->code, 0, requester);
    return true;
}

namespace {

// Carries a planned request over into the ring's form and returns what the ring answers. A trend
// start goes into nextIndex as well as valueA.
int Queue(const HistoryRequest& h)
{
    NetRequest q;
    q.kind = uint8_t(h.kind);
    q.market = h.market;
    std::memcpy(q.code, h.code, strnlen(h.code, 20));
    q.selector = uint32_t(h.selector);
    q.valueA = h.valueA;
    q.valueB = h.valueB;
    if (h.kind == kReqTrend) q.nextIndex = uint16_t(h.valueA);
    q.requester = h.requester;
    return QueueRequest(q);
}

bool TickPending(const char* code, uint8_t market, int32_t held) { return IsTickRequestPending(code, market, uint32_t(held)); }
bool TrendPending(const char* code, uint8_t market) { return IsTrendRequestPending(code, market); }

// The requests answered without bars, oldest first; a few dozen at most
// matter (one per open series), older ones are forgotten.
struct EmptyAnswer {
    uint8_t market;
    char code[21];
    int32_t fileCode;
    bool older;  // the bars before the file's first, else newer ones
    intptr_t requester;
    PACKTIME day;  // the market's trading day when it came
};
constexpr size_t kEmptyAnswersKept = 64;

// Nothing here locks the list, so its users must not run on two threads at once.
std::vector<EmptyAnswer>& EmptyAnswers()
{
    static std::vector<EmptyAnswer> answers;
    return answers;
}

// Folds the clock with the same Friday limit as PrepareBarRange, so an empty answer expires when
// the trading date used there changes.
PACKTIME TradingDate(const TMarketData& m)
{
    return PackTimeDate(DATETIME::FoldNightHour(m.marketClock, m.GetFridayNightLimit()).ToPackTime());
}

}  // namespace

void NoteEmptyBarAnswer(const NetRequest& q)
{
    if (q.kind != kReqBars) return;
    TMarketData* m = MarketOf(uint8_t(q.market));
    if (!m) return;
    // Zeroing the whole entry leaves the 21st byte of the code as its terminator after at most 20
    // are copied.
    EmptyAnswer e{};
    e.market = uint8_t(q.market);
    std::memcpy(e.code, q.code, strnlen(q.code, 20));
    e.fileCode = int32_t(q.selector);
    // Only a request for older bars names an end alone.
    e.older = q.valueA == 0 && q.valueB != 0;
    e.requester = q.requester;
    e.day = TradingDate(*m);
    std::vector<EmptyAnswer>& answers = EmptyAnswers();
    // A repeated answer only renews the day of its entry, so there is at most one entry for each
    // asker, file and direction.
    for (EmptyAnswer& a : answers)
        if (a.market == e.market && std::strcmp(a.code, e.code) == 0 && a.fileCode == e.fileCode &&
            a.older == e.older && a.requester == e.requester) {
            a.day = e.day;
            return;
        }
    // The entry at the front is dropped to make room, so the list never grows past 64; its asker
    // may then ask once more.
    if (answers.size() >= kEmptyAnswersKept) answers.erase(answers.begin());
    answers.push_back(e);
}

bool WasAnsweredEmpty(uint8_t market, const char* code, int32_t fileCode, bool older, intptr_t requester)
{
    TMarketData* m = MarketOf(market);
    if (!m || !code) return false;
    // Entries are not cleared when the day changes; they just stop matching, as their day is
    // compared with today's on each question.
    const PACKTIME today = TradingDate(*m);
    for (const EmptyAnswer& a : EmptyAnswers())
        if (a.market == market && std::strncmp(a.code, code, 20) == 0 && a.fileCode == fileCode && a.older == older &&
            a.requester == requester)
            return a.day == today;
    return false;
}

void ForgetEmptyBarAnswers() { EmptyAnswers().clear(); }

// Both checks stand before PlanBarRequest because planning already cuts the file: a second run
// before the answer would take five more bars off a stale day file. An older request counts as one
// only without endValue, the same precedence PrepareBarRange gives.
int TNormalClnt::RequestBars(uint8_t marketIndex, uint16_t stockIndex, uint8_t endValue, uint8_t period,
                             int32_t customMinutes, uint8_t older, intptr_t requester)
{
    TMarketData* m = MarketOf(marketIndex);
    if (!m || stockIndex >= m->stockCount || !m->stocks) return -1;
    // The checks go by file, not by period, so a request out for period 4 also holds back one for
    // period 5.
    const int32_t fileCode = BarFileCodeOfPeriod(period, customMinutes);
    // Nothing is cut while the same file's request is still out.
    if (IsBarRequestPending(m->stocks[stockIndex].code, marketIndex, uint32_t(fileCode))) return -1;
    // Nor after the server said it has nothing for this asker today: the
    // file stays as it is and the series shows what it holds.
    if (WasAnsweredEmpty(marketIndex, m->stocks[stockIndex].code, fileCode, older != 0 && endValue == 0, requester))
        return -1;
    HistoryRequest h;
    if (!PlanBarRequest(marketIndex, stockIndex, endValue != 0, period, customMinutes, older != 0, requester, &h)) return -1;
    return Queue(h);
}

int TNormalClnt::RequestTicks(uint8_t marketIndex, uint16_t stockIndex, intptr_t requester)
{
    HistoryRequest h;
    // The pending check is handed in, as it needs the number of ticks held, which the plan reads
    // from the file.
    if (!PlanTickRequest(marketIndex, stockIndex, requester, &h, TickPending)) return -1;
    return Queue(h);
}

int TNormalClnt::RequestTrend(uint8_t marketIndex, uint16_t stockIndex, intptr_t requester)
{
    HistoryRequest h;
    if (!PlanTrendRequest(marketIndex, stockIndex, requester, &h, TrendPending)) return -1;
    return Queue(h);
}

int TNormalClnt::RequestWeights(uint8_t marketIndex, uint16_t stockIndex, intptr_t requester)
{
    HistoryRequest h;
    // A request here means the file was missing or has just been deleted, so the weights are
    // fetched whole.
    if (!PlanWeightRequest(marketIndex, stockIndex, requester, &h)) return -1;
    return Queue(h);
}
