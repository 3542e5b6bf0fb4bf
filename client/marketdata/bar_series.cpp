// Bar series of every period: the history bars of the local bar files,
// aggregated to the series' cycle, joined with today's bars, built from the
// live trend (minute cycles) or from the quote record (day cycles and
// longer).
//
// A rebuild on a quote keeps the history part as it is and redoes only
// today's part, so its cost follows the length of one trading day, never
// the length of the history.
#include "data_agent.h"

#include "foundation/configure_mgr.h"
#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "info_client_link.h"
#include "market_data.h"
#include "market_info.h"
#include "foundation/string_helpers.h"
#include "foundation/packed_time_steps.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint8_t kDefUiFile = 3;  // "defui.ini"
constexpr int32_t kBufferExtraBytes = 768;

TMarketData* MarketAt(uint8_t index) { return index < MarketCount ? MarketTable[index] : nullptr; }

// The switch of today's minutes only, read again with every history reload
// (a rebuild on a quote reads no file).
int32_t todayMinOnly = 0;

// Cycles that take today's bars from the trend and keep hour and minute in their times; for the
// others BuildBarsFrom cuts the times to dates.
bool IsMinuteCycle(uint8_t cycle) { return (cycle >= 1 && cycle <= 7) || cycle == 13 || cycle == 14; }

// Open interest is a volume in these markets and is shown in hands too.
bool InterestInHands(const TMarketData& m) { return m.info.kind == 1 || m.info.kind == 4 || m.info.kind == 5; }

// The trading day a bar belongs to, as yyyymmdd.
struct TradingDayOf {
    // An unknown market keeps the defaults below, so the date in the time stamp then counts as the
    // trading day.
    explicit TradingDayOf(uint8_t marketIndex)
    {
        if (const TMarketData* m = MarketAt(marketIndex)) {
            fridayLimit = m->GetFridayNightLimit();
            hasNight = m->HasNightSession();
            close = m->info.close;
        }
    }
    int32_t operator()(PACKTIME t) const
    {
        DATETIME d;
        d.FromPackTime(t);
        if (hasNight) d = DATETIME::UnfoldNightHour(d, fridayLimit, hasNight, close);
        return d.year * 10000 + d.month * 100 + d.day;
    }
    int32_t fridayLimit = -1;
    bool hasNight = false;
    int32_t close = 0;
};

// Adds bar b (later) to group g.
void Absorb(BARDATA& g, const BARDATA& b)
{
    // These five are worked out before g = b overwrites them. All other fields, the time and close
    // among them, come from the later bar, so a group carries the time of its last bar: 9:01 (open
    // 10, high 12) and 9:02 (open 11, high 15) become 9:02 with open 10, high 15.
    int32_t open = g.open, high = std::max(g.high, b.high), low = std::min(g.low, b.low);
    double volume = g.volume + b.volume;
    float amount = g.amount + b.amount;
    g = b;
    g.open = open;
    g.high = high;
    g.low = low;
    g.volume = volume;
    g.amount = amount;
}

// Groups of size bars of one trading day (size 0: no size limit) or,
// with same, of bars the test puts together. out may be source.
template <typename SameGroup>
int32_t Group(const BARDATA* source, int32_t count, BARDATA* out, int32_t size, SameGroup same)
{
    // n never runs ahead of i and each bar is copied before anything is written, which is what
    // allows grouping in place. The test sees the group as merged so far, whose time is that of
    // its last bar.
    int32_t n = 0, inGroup = 0;
    for (int32_t i = 0; i < count; ++i) {
        const BARDATA b = source[i];
        if (n > 0 && (size == 0 || inGroup < size) && same(out[n - 1], b)) {
            Absorb(out[n - 1], b);
            ++inGroup;
        } else {
            out[n++] = b;
            inGroup = 1;
        }
    }
    return n;
}

int32_t GroupByDay(const BARDATA* source, int32_t count, BARDATA* out, int32_t size, uint8_t marketIndex)
{
    TradingDayOf day(marketIndex);
    // A size of 0 would mean no limit to Group, so it is raised to 1. With size 3, a day of 7 bars
    // gives groups of 3, 3 and 1, and the next day starts a new group.
    return Group(source, count, out, std::max(size, 1),
                 [&](const BARDATA& a, const BARDATA& b) { return day(a.time) == day(b.time); });
}

void CopyBars(const BARDATA* source, int32_t count, BARDATA* out)
{
    if (out != source && count > 0) std::memmove(static_cast<void*>(out), source, size_t(count) * sizeof(BARDATA));
}
}  // namespace

// Minute counts with a cycle of their own leave the multiple at 1, so callers must take the length
// from the cycle there: 240 gives CYCLE_MIN240 with 1, while 10 gives CYCLE_MINUTES with 10. A
// count of 0 minutes becomes 1, and 0 or 1 days is the plain day cycle. An unknown kind returns
// false and leaves both outputs as they were.
bool AgentKindToCycle(uint8_t kind, uint32_t param, uint8_t* cycle, int32_t* multiple)
{
    uint8_t c = 0;
    int32_t n = 1;
    switch (kind) {
    case AGENT_MINUTES:
        switch (param) {
        case 240: c = CYCLE_MIN240; break;
        case 120: c = CYCLE_MIN120; break;
        case 60: c = CYCLE_MIN60; break;
        case 30: c = CYCLE_MIN30; break;
        case 15: c = CYCLE_MIN15; break;
        case 5: c = CYCLE_MIN5; break;
        case 3: c = CYCLE_MIN3; break;
        case 1: c = CYCLE_MIN1; break;
        default: c = CYCLE_MINUTES, n = std::max<int32_t>(1, int32_t(std::min<uint32_t>(param, 1440))); break;
        }
        break;
    case AGENT_DAYS:
        if (param <= 1)
            c = CYCLE_DAY;
        else
            c = CYCLE_DAYS, n = int32_t(std::min<uint32_t>(param, 10000));
        break;
    case AGENT_WEEKS: c = CYCLE_WEEK; break;
    case AGENT_MONTHS: c = CYCLE_MONTH; break;
    case AGENT_QUARTERS: c = CYCLE_QUARTER; break;
    default: return false;
    }
    if (cycle) *cycle = c;
    if (multiple) *multiple = n;
    return true;
}

// Picks the coarsest file whose bars divide the cycle evenly, so that fewer bars are read. The
// test for 60 must come before the one for 5, as multiples of 60 pass both: 180 uses the 60-minute
// file, 45 the 5-minute file and 7 the 1-minute file. The 0 for an unknown cycle makes LoadBars
// fail.
int32_t BarFileOfCycle(uint8_t cycle, int32_t multiple)
{
    switch (cycle) {
    case CYCLE_MIN5:
    case CYCLE_MIN15:
    case CYCLE_MIN30: return BAR_FILE_MIN5;
    case CYCLE_MIN60:
    case CYCLE_MIN120:
    case CYCLE_MIN240: return BAR_FILE_MIN60;
    case CYCLE_MIN1:
    case CYCLE_MIN3: return BAR_FILE_MIN1;
    case CYCLE_MINUTES:
        if (multiple % 60 == 0) return BAR_FILE_MIN60;
        if (multiple % 5 == 0) return BAR_FILE_MIN5;
        return BAR_FILE_MIN1;
    case CYCLE_DAY:
    case CYCLE_WEEK:
    case CYCLE_MONTH:
    case CYCLE_QUARTER:
    case CYCLE_DAYS: return BAR_FILE_DAY;
    default: return 0;
    }
}

// Expects bars in rising order from the file BarFileOfCycle names for the same cycle and multiple,
// because the group sizes count bars of that file. The output never has more bars than the source,
// so a buffer of count bars is enough.
void AggregateBars(uint8_t cycle, int32_t multiple, const BARDATA* source, int32_t count, BARDATA* out,
                   int32_t* outCount, uint8_t marketIndex, uint8_t* complete)
{
    // Only the CYCLE_DAYS case can clear this.
    if (complete) *complete = 1;
    int32_t n = 0;
    count = source && out ? std::max(count, 0) : 0;
    // Minutes per bar of the cycle, to size the groups of the file's bars.
    int32_t minutes = cycle == CYCLE_MIN120 ? 120 : cycle == CYCLE_MIN240 ? 240 : multiple;
    switch (cycle) {
    case 0:
    case CYCLE_MIN1:
    case CYCLE_MIN5:
    case CYCLE_MIN60:
    case CYCLE_DAY:
        CopyBars(source, count, out);
        n = count;
        break;
    case CYCLE_WEEK:
        // Weeks, months and quarters have no fixed number of bars, hence size 0: the calendar test
        // alone ends a group.
        n = Group(source, count, out, 0, [](const BARDATA& a, const BARDATA& b) { return PackTimeSameWeek(a.time, b.time); });
        break;
    case CYCLE_MONTH:
        n = Group(source, count, out, 0, [](const BARDATA& a, const BARDATA& b) { return PackTimeSameMonth(a.time, b.time); });
        break;
    case CYCLE_QUARTER:
        n = Group(source, count, out, 0,
                  [](const BARDATA& a, const BARDATA& b) { return PackTimeSameQuarter(a.time, b.time); });
        break;
    case CYCLE_MIN3:
    // Three bars fit both cycles because their files differ: 1-minute bars for CYCLE_MIN3,
    // 5-minute bars for CYCLE_MIN15.
    case CYCLE_MIN15: n = GroupByDay(source, count, out, 3, marketIndex); break;
    case CYCLE_MIN30: n = GroupByDay(source, count, out, 6, marketIndex); break;
    case CYCLE_MINUTES:
    case CYCLE_MIN120:
    case CYCLE_MIN240: {
        // These lengths are the files' own periods, so there is nothing to group.
        if (cycle == CYCLE_MINUTES && (minutes == 1 || minutes == 5 || minutes == 60)) {
            CopyBars(source, count, out);
            n = count;
            break;
        }
        // Turns minutes into bars of the chosen file: 120 minutes are 2 bars of 60, 45 minutes are
        // 9 bars of 5, and 7 minutes are 7 bars of 1.
        int32_t file = BarFileOfCycle(CYCLE_MINUTES, minutes);
        int32_t size = file == BAR_FILE_MIN60 ? minutes / 60 : file == BAR_FILE_MIN5 ? minutes / 5 : minutes;
        n = GroupByDay(source, count, out, size, marketIndex);
        break;
    }
    case CYCLE_DAYS:
        // Also keeps the remainder below from dividing by 0.
        if (multiple <= 1) {
            CopyBars(source, count, out);
            n = count;
        } else {
            n = Group(source, count, out, multiple, [](const BARDATA&, const BARDATA&) { return true; });
            // Groups are counted from the oldest bar read, so a different number of bars read can
            // move every boundary. 23 day bars with a multiple of 5 leave a last group of 3;
            // complete becomes 0, and BuildBarsFrom adds today to that group instead of starting a
            // new one.
            if (complete && count % multiple != 0) *complete = 0;
        }
        break;
    default: break;
    }
    if (outCount) *outCount = n;
}

// The source here is 1-minute bars whatever the cycle, so unlike in AggregateBars the group size
// is simply the cycle's length in minutes. BuildBarsFrom passes the same buffer as bars and out,
// which Group and CopyBars both allow.
void AggregateMinuteBars(uint8_t cycle, int32_t multiple, const BARDATA* bars, int32_t count, BARDATA* out,
                         int32_t* outCount, uint8_t marketIndex)
{
    int32_t size = 1;
    switch (cycle) {
    case CYCLE_MIN3: size = 3; break;
    case CYCLE_MINUTES: size = std::max(multiple, 1); break;
    case CYCLE_MIN5: size = 5; break;
    case CYCLE_MIN15: size = 15; break;
    case CYCLE_MIN30: size = 30; break;
    case CYCLE_MIN60: size = 60; break;
    case CYCLE_MIN120: size = 120; break;
    case CYCLE_MIN240: size = 240; break;
    default: break;
    }
    count = bars && out ? std::max(count, 0) : 0;
    int32_t n;
    if (size == 1) {
        CopyBars(bars, count, out);
        n = count;
    } else {
        n = GroupByDay(bars, count, out, size, marketIndex);
    }
    if (outCount) *outCount = n;
}

// Reads a series' history from its bar file through the scratch buffer, aggregates it into *buffer
// and may ask the server for newer bars. *buffer can be freed and replaced on the way, so the
// caller must take the pointer back whatever the result. When the file gives no bars, the buffer
// is not touched and *count stays 0.
bool LoadBars(BARDATA** buffer, uint8_t marketIndex, const char* code, int32_t* count, uint8_t cycle, int32_t multiple,
              int32_t limit, uint8_t page, uint32_t serial, uint8_t* complete, uint8_t rebuildOnly)
{
    if (count) *count = 0;
    if (complete) *complete = 1;
    TMarketData* m = MarketAt(marketIndex);
    if (!m || !buffer || !code) return false;
    const int32_t day = m->longestDay;
    const int32_t file = BarFileOfCycle(cycle, multiple);
    int32_t readLimit;
    // Leaves room under the limit for today's bars, counted in bars of the file: with a limit of
    // 5000 and a longest day of 240 minutes, the 5-minute file is read up to 5000 - 48 - 1 = 4951
    // bars.
    switch (file) {
    case BAR_FILE_MIN5: readLimit = limit - day / 5 - 1; break;
    case BAR_FILE_MIN60: readLimit = limit - day / 60 - 1; break;
    case BAR_FILE_MIN1: readLimit = limit - day; break;
    case BAR_FILE_DAY: readLimit = limit - 1; break;
    default: return false;
    }
    // A limit that leaves no room reads nothing (ReadBarFile takes 0 as "all").
    if (readLimit <= 0) readLimit = std::min<int32_t>(m->longestDay, BAR_DAY_ROOM) + 16;

    BARDATA* scratch = static_cast<BARDATA*>(GetBarScratchBuffer());
    if (!scratch) return false;
    int32_t n = 0;
    bool ok = ReadBarFile(marketIndex, &scratch, code, n, file, readLimit);
    if (ok && n > 0) {
        // The series' buffer holds whatever the scratch buffer held, even
        // when the bar limit grew since it was made.
        int64_t need = std::max<int64_t>(int64_t(MaxDataRecords), n) * int64_t(sizeof(BARDATA)) + kBufferExtraBytes;
        // An existing buffer is kept as long as it holds the n bars read; aggregation can only
        // make them fewer.
        if (*buffer && MemSize(*buffer) < int64_t(n) * int64_t(sizeof(BARDATA))) {
            MemFree(*buffer);
            *buffer = nullptr;
        }
        if (!*buffer) *buffer = static_cast<BARDATA*>(MemAlloc(int32_t(need)));
        if (!*buffer) return false;
        AggregateBars(cycle, multiple, scratch, n, *buffer, count, marketIndex, complete);
    }
    const InfoClientLink* link = GetInfoClientLink();
    // The request goes out even when the local read failed, so it does not depend on ok. A serial
    // of 0 suppresses it, which is how BuildBarsFrom loads without asking the server.
    if (serial && link && link->requestBars) {
        int32_t index = m->FindStockIndexByCode(code);
        if (index >= 0) link->requestBars(marketIndex, uint16_t(index), rebuildOnly, cycle, multiple, page, serial);
    }
    return ok;
}

bool CDataAgent::BuildBars(bool reload, uint8_t page, uint8_t rebuildOnly)
{
    return BuildBarsFrom(reload, true, page, rebuildOnly);
}

// Lays out records as history bars followed by today's bars: it loads the history on a reload,
// appends or merges today's part, then cleans the times and compacts the array. historyCount,
// incomplete and the last history volume and amount survive between calls, so a call without
// reload builds on what the last reload left and needs the same stock, kind and param.
bool CDataAgent::BuildBarsFrom(bool reload, bool withRequest, uint8_t page, uint8_t rebuildOnly)
{
    count = 0;
    recordSize = sizeof(BARDATA);
    if (!records) records = MemAlloc(MaxDataRecords * int32_t(sizeof(BARDATA)) + kBufferExtraBytes);
    if (!second) second = MemAlloc(BAR_DAY_ROOM * int32_t(sizeof(BARDATA)));
    if (!records || !second) {
        FreeBuffers();
        return false;
    }
    uint8_t cycle = 0;
    int32_t multiple = 1;
    if (!AgentKindToCycle(kind, param, &cycle, &multiple)) return false;
    TMarketData* m = stock.IsValid() ? MarketTable[stock.market] : nullptr;
    if (!m) return false;
    const STKINFO& s = m->stocks[stock.index];
    const uint8_t type = STKPTR::LookUpType(stock.market, stock.index);
    // A unit of 0 counts as 1, so the divisions below cannot divide by 0. A volume of 1500 with a
    // unit of 100 shows as 15.
    const double unit = s.volumeUnit ? s.volumeUnit : 1;
    const bool interestInHands = InterestInHands(*m);
    const bool minuteCycle = IsMinuteCycle(cycle);

    int32_t cleanFrom = 0;
    bool todayOnlyCycle = cycle == CYCLE_MIN1 || cycle == CYCLE_MIN3 || cycle == CYCLE_MIN5 || cycle == CYCLE_MIN15 ||
                          cycle == CYCLE_MIN30 || (cycle == CYCLE_MINUTES && multiple < 60);
    if (reload) todayMinOnly = ConfigureMgr::Instance()->GetInt(kDefUiFile, "UI", "TodayMinOnly", 0);
    // Here the history is dropped on a quote too, not just on a reload. Minute cycles of 60 and
    // longer do not come this way and keep their history.
    if (todayOnlyCycle && m->IsOpenOrInitial() && todayMinOnly) {
        incomplete = 1;
        historyCount = 0;
        lastHistoryVolume = lastHistoryAmount = 0;
    } else if (reload) {
        historyCount = 0;
        incomplete = 0;
        lastHistoryVolume = lastHistoryAmount = 0;
        BARDATA* buffer = static_cast<BARDATA*>(records);
        int32_t n = 0;
        uint8_t complete = 1;
        bool ok = LoadBars(&buffer, stock.market, s.code, &n, cycle, multiple, MaxDataRecords, page,
                           withRequest ? serial : 0, &complete, rebuildOnly);
        // Taken back before ok is looked at, since LoadBars may have freed the old buffer.
        records = buffer;
        if (ok) {
            historyCount = std::max(n, 0);
            incomplete = complete ? 0 : 1;
            BARDATA* bars = static_cast<BARDATA*>(records);
            // The history is converted once, when it is loaded. A rebuild on a quote must not pass
            // here, or the same bars would be divided again.
            if (unit != 1) {
                for (int32_t i = 0; i < historyCount; ++i) {
                    bars[i].volume /= unit;
                    if (interestInHands) bars[i].openInterest /= uint32_t(unit);
                }
            }
            if (historyCount > 0) {
                // Saved because merging today into this bar overwrites its volume and amount. The
                // volume is taken after the conversion, so it is already in units.
                lastHistoryVolume = bars[historyCount - 1].volume;
                lastHistoryAmount = bars[historyCount - 1].amount;
            }
        }
    } else {
        // The history part was cleaned when it was read; only its last bar
        // meets today's bars.
        cleanFrom = std::max(historyCount - 1, 0);
    }

    BARDATA* bars = static_cast<BARDATA*>(records);
    // A MaxDataRecords lowered since the load does not cut the history already held; the real size
    // of the buffer still bounds it.
    const int32_t capacity = std::min(Capacity(), std::max(MaxDataRecords, historyCount));
    historyCount = std::min(historyCount, capacity);
    int32_t today = 0;

    const CDataAgent* trend = GetDataAgent(parent);
    // Without a parent trend that has points, no bars are built for today and the series is
    // history alone.
    const int32_t points = trend && trend->kind == AGENT_TREND && trend->records ? trend->count : 0;
    // D has no hour or minute, so a history bar stamped later on the same day compares as later.
    // If D is the 12th and the last history bar is 9:05 on the 12th, the file already reaches into
    // today and nothing is added.
    PACKTIME D = PackTimeDate(m->GetTradingDayDate().ToPackTime());
    if (points > 0 && m->IsOpenOrInitial() && !BarsHistoryOnly &&
        (historyCount == 0 || !(D < bars[historyCount - 1].time))) {
        if (minuteCycle) {
            int32_t day = std::min<int32_t>(m->GetMinutesPerDay(type), BAR_DAY_ROOM);
            // Makes room for a full day of 1-minute bars, whatever the cycle and however few are
            // built yet: with a capacity of 5000, 4900 history bars and a 240-minute day, the
            // oldest 140 go.
            if (historyCount + day > capacity) {
                int32_t drop = std::min(historyCount, historyCount + day - capacity);
                std::memmove(static_cast<void*>(bars), bars + drop, size_t(historyCount - drop) * sizeof(BARDATA));
                historyCount -= drop;
                cleanFrom = std::max(historyCount - 1, 0);
            }
            BARDATA* minutes = static_cast<BARDATA*>(second);
            // The minutes are built and grouped inside second, which is filled afresh each time,
            // so dividing by the unit below never meets a value already divided.
            int32_t built = BuildMinuteBarsFromTrend(stock, static_cast<const TRENDDATA*>(trend->records), points, minutes);
            AggregateMinuteBars(cycle, multiple, minutes, built, minutes, &today, stock.market);
            // Keeps the copy inside records even when the day yields more bars than there is room
            // for.
            today = std::clamp(today, 0, capacity - historyCount);
            for (int32_t i = 0; i < today; ++i) {
                BARDATA b = minutes[i];
                b.volume /= unit;
                if (interestInHands) b.openInterest /= uint32_t(unit);
                bars[historyCount + i] = b;
            }
        } else if (cycle >= CYCLE_DAY && cycle <= CYCLE_DAYS && m->reals[stock.index].last != 0) {
            // Reached only with a last price, so a stock without one gets no bar for today.
            const STKREAL& q = m->reals[stock.index];
            BARDATA t{};
            t.time = D;
            t.close = q.last;
            // A field of 0 is not a price. Falling back on the last price keeps a low of 0 from
            // dragging down the low of the bar, or of the whole period once merged.
            t.open = q.open ? q.open : q.last;
            t.high = q.high ? q.high : q.last;
            t.low = q.low ? q.low : q.last;
            t.settlement = q.settleShown ? q.settleShown : q.last;
            t.volume = q.volume;
            t.openInterest = q.openInterest;
            t.amount = float(q.amount);
            bool merge = false;
            if (historyCount > 0) {
                PACKTIME lastTime = bars[historyCount - 1].time;
                // Today joins the last history bar when both lie in the same week, month or
                // quarter, or when the last group of days is still short. CYCLE_DAY never merges;
                // its bar for today is appended.
                merge = (cycle == CYCLE_WEEK && PackTimeSameWeek(lastTime, D)) ||
                        (cycle == CYCLE_MONTH && PackTimeSameMonth(lastTime, D)) ||
                        (cycle == CYCLE_QUARTER && PackTimeSameQuarter(lastTime, D)) ||
                        (cycle == CYCLE_DAYS && incomplete);
            }
            if (merge) {
                // The open bar of the period: history values plus today's.
                BARDATA& h = bars[historyCount - 1];
                h.time = D;
                h.high = std::max(h.high, t.high);
                h.low = std::min(h.low, t.low);
                h.close = q.last;
                // Starts from the saved history value instead of adding to the bar, because this
                // runs again on every quote: with 1000 in history, quotes of 50 and then 80 give
                // 1050 and then 1080. High and low need no such care, as repeating a maximum or
                // minimum changes nothing.
                h.volume = q.volume / unit + lastHistoryVolume;
                h.openInterest = uint32_t(q.openInterest / unit);
                h.amount = float(q.amount + lastHistoryAmount);
            } else {
                // A full buffer gives up its oldest bar to free one slot for today.
                if (historyCount >= capacity && historyCount > 0) {
                    std::memmove(static_cast<void*>(bars), bars + 1, size_t(historyCount - 1) * sizeof(BARDATA));
                    --historyCount;
                    cleanFrom = std::max(historyCount - 1, 0);
                }
                t.volume /= unit;
                if (interestInHands) t.openInterest /= uint32_t(unit);
                bars[historyCount] = t;
                today = 1;
            }
        }
    }

    // Clean-up: times in calendar form, strictly rising; a cut into the
    // history shortens it.
    auto Valid = [](int32_t v) { return ValidQuoteValue(v); };
    const int32_t total = historyCount + today;
    // r reads and kept writes, so dropped bars are closed up in place. Bars before cleanFrom are
    // neither read again nor changed, apart from the one the first comparison looks at.
    int32_t kept = cleanFrom, keptHistory = std::min(cleanFrom, historyCount);
    bool lastHistoryCut = false;
    for (int32_t r = cleanFrom; r < total; ++r) {
        BARDATA b = bars[r];
        if (minuteCycle) {
            // Hours past 23 belong to the next calendar day. The hour sits above 6 bits of
            // minutes, so taking off 24 << 6 removes a day's hours and the date then moves on:
            // 25:30 on the 12th becomes 1:30 on the 13th.
            if (PackTimeHour(b.time) > 23) {
                b.time -= PACKTIME(24) << 6;
                PackedTimeNextDay(&b.time);
            }
        } else {
            b.time = PackTimeDate(b.time);
        }
        // The earlier bar wins on equal times. Where history and today overlap, the history bar
        // therefore stays and today's copy is dropped.
        if (kept > 0 && !(b.time > bars[kept - 1].time)) {
            if (r == historyCount - 1) lastHistoryCut = true;
            continue;
        }
        b.close = Valid(b.close);
        b.open = Valid(b.open);
        b.high = Valid(b.high);
        b.low = Valid(b.low);
        b.settlement = Valid(b.settlement);
        bars[kept++] = b;
        // Stops moving at the first bar of today, so historyCount ends up counting just the
        // history bars that survived.
        if (r < historyCount) keptHistory = kept;
    }
    // The saved volume and amount belonged to the bar just dropped, so they are taken again from
    // the last history bar kept, or set to 0 when none is left.
    if (lastHistoryCut) {
        incomplete = 1;
        lastHistoryVolume = keptHistory > 0 ? bars[keptHistory - 1].volume : 0;
        lastHistoryAmount = keptHistory > 0 ? bars[keptHistory - 1].amount : 0;
    }
    historyCount = keptHistory;
    count = kept;
    // Only the count shown is halved. historyCount and the bars stay whole, so the next rebuild on
    // a quote still starts from the full history.
    if (BarsCountHalved) count /= 2;
    return true;
}
