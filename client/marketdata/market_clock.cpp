// The market clock of TMarketData: estimated from the computer's UTC minute
// at set-up, set from server times, moved on by quotes, and the trading
// minutes of each instrument type that follow it.
#include "foundation/startup_env.h"
#include "market_data.h"
#include "platform/system/clock.h"
#include "refer_mgr.h"
#include "workday_mgr.h"

namespace {
// Night hours run past 23, so 25:30 gives 1530.
int32_t MinuteOfDay(const DATETIME& d) { return d.hour * 60 + d.minute; }

// Leaves date and seconds alone; minute 1530 becomes hour 25, minute 30.
void SetTimeToMinute(DATETIME& d, int32_t minute)
{
    d.hour = minute / 60;
    d.minute = minute % 60;
}

// A trading day is never further back than this; the walk back stops there
// so that a calendar (or a clock) without any trading day cannot hang it.
constexpr int kMaxDaysBack = 3660;
}  // namespace

void TMarketData::InitMarketClock()
{
    DATETIME utc;
    utc.FromPackTime(CurrentPackTime);
    DATETIME t = GetReferMgr().UtcDateTimeToMarket(marketIndex, utc);
    int32_t m = MinuteOfDay(t);
    if (HasNightSession()) {
        bool inside = info.open <= m && m < info.close;
        int32_t late = m + 1440;
        // A time before the open belongs to the day before, even after that session's close. With
        // open 540 and close 1590, 01:00 (m 60, late 1500) becomes 25:00 and 08:20 (late 1940)
        // becomes 32:20 of the previous day.
        if (!inside && ((info.open <= late && late < info.close) || late >= info.close)) {
            t.hour += 24;
            t.PrevDay();
        }
        int32_t limit = GetFridayNightLimit();
        // A negative limit means that no Friday limit applies to this market.
        if (limit >= 0) {
            switch (t.DayOfWeek()) {
            case 0:  // Sunday: back to the Friday night, at most at its limit
                t.PrevDay();
                t.PrevDay();
                if (MinuteOfDay(t) < limit) SetTimeToMinute(t, limit);
                break;
            // A Saturday time left after the step above stands at Friday's limit, whatever its
            // hour.
            case 6:
                t.PrevDay();
                SetTimeToMinute(t, limit);
                break;
            // Saturday's early hours have already become Friday's hours 24 and up, so they are
            // capped here: with a limit of 1560, 27:20 becomes 26:00.
            case 5:
                if (MinuteOfDay(t) >= limit) SetTimeToMinute(t, limit);
                break;
            default:
                break;
            }
        }
    }
    marketClock = t;
    // Must be set before UpdateElapsedMinutes, which reads currentMinute and not marketClock.
    currentMinute = uint16_t(MinuteOfDay(t));
    UpdateElapsedMinutes();
}

// Takes the server time as it is, even when that moves the clock back, and notes the tick counter
// with it as the base from which TickClock counts on.
void TMarketData::SetMarketTime(const DATETIME& serverTime)
{
    marketClock = serverTime;
    lastServerTime = serverTime;
    lastServerTick = GetTickCount();
    currentMinute = uint16_t(MinuteOfDay(serverTime));
    UpdateElapsedMinutes();
}

void TMarketData::TickClock(uint32_t hhmmss)
{
    if (status != 2) return;
    DATETIME t = lastServerTime;
    if (hhmmss) {
        // The digits split as 93015 to 9, 30 and 15; the date stays that of the last server time.
        t.hour = int32_t(hhmmss / 10000);
        t.minute = int32_t(hhmmss % 10000 / 100);
        t.second = int32_t(hhmmss % 100);
    } else {
        // Unsigned difference: a wrap of the tick counter does no harm.
        t.second += int32_t((GetTickCount() - lastServerTick) / 1000 % 60);
        if (t.second >= 60) {
            t.second -= 60;
            ++t.minute;
        }
        if (t.minute >= 60) {
            t.minute -= 60;
            ++t.hour;
        }
        // Hours may reach 47 on the session's date; 48:00:05 becomes 24:00:05 of the next day.
        if (t.hour >= 48) {
            t.hour -= 24;
            t.NextDay();
        }
    }
    // Here the clock only moves forward, so a quote with an older or equal time changes nothing.
    if (t > marketClock) {
        marketClock = t;
        currentMinute = uint16_t(MinuteOfDay(t));
        UpdateElapsedMinutes();
    }
}

bool TMarketData::UpdateTradingDay()
{
    DATETIME d = marketClock;
    d.ClearTime();
    // Before the open the previous day's session still counts, so the walk starts one day earlier.
    if (currentMinute < info.open) d.PrevDay();
    // The calendar is asked about the mapped trade date, but tradingDay keeps the unmapped date;
    // GetTradingDayDate maps it when asked.
    for (int i = 0; i < kMaxDaysBack && !IsTradingDay(ToTradeDate(d)); ++i) d.PrevDay();
    tradingDay = d;
    return true;
}

void TMarketData::UpdateElapsedMinutes()
{
    for (uint8_t t = 0; t < info.typeCount && t < MARKET_TYPE_ROOM; ++t)
        info.types[t].elapsedMinutes = MinuteToIndex(currentMinute, t);
}

// Counts the session minutes before the given minute. With sessions 570-690 and 780-900, minute
// 600 gives 30; in the break (middle 735) 700 gives 119 and 740 gives 120.
uint16_t TMarketData::MinuteToIndex(uint16_t minute, uint8_t type) const
{
    if (type >= info.typeCount) return 0;
    const MKTTYPE& ty = info.types[type];
    int32_t perDay = GetMinutesPerDay(type);
    int32_t m = minute, s = 0;
    for (int i = 0; i < ty.sessionCount; ++i) {
        int32_t start = ty.sessionStart[i], end = ty.sessionEnd[i];
        if (m <= start) break;
        if (m < end) {
            s += m - start;
            break;
        }
        // The first half of a break belongs to the last minute before it,
        // the second half to the first minute after it.
        if (i + 1 < ty.sessionCount && m < (end + ty.sessionStart[i + 1]) / 2) {
            s += end - 1 - start;
            break;
        }
        s += end - start;
    }
    if (perDay <= 0 || s < 0) return 0;
    // At or after the last close the index stays on the day's last minute: 900 in the example
    // gives 240, cut to 239.
    return uint16_t(s < perDay ? s : perDay - 1);
}

// Goes back from index to minute by taking off whole sessions. With sessions 570-690 and 780-900,
// 119 gives 689, 120 gives 780, and 500 is cut to 239 and gives 899. A minute inside a break does
// not come back: 700 gives 119, then 689.
uint16_t TMarketData::IndexToMinute(uint16_t index, uint8_t type) const
{
    if (type >= info.typeCount || info.types[type].sessionCount == 0) return 0;
    const MKTTYPE& ty = info.types[type];
    int32_t perDay = GetMinutesPerDay(type);
    int32_t k = index;
    if (k > perDay - 1) k = perDay - 1;
    for (int i = 0; i < ty.sessionCount; ++i) {
        int32_t length = ty.sessionEnd[i] - ty.sessionStart[i];
        if (k < length) return uint16_t(ty.sessionStart[i] + (k < 0 ? 0 : k));
        k -= length;
    }
    return uint16_t(ty.sessionEnd[ty.sessionCount - 1] - 1);
}

// Uses the market-wide hours, so breaks between sessions count as open; IsTradingNow does not
// count them.
bool TMarketData::IsOpenNow() const { return IsTradingDay(GetTradeDate()) && IsInMarketHours(currentMinute); }

// Looks at the minute alone, start included and end excluded; the caller checks for a trading day.
bool TMarketData::IsTypeInSession(uint8_t type) const
{
    if (type >= info.typeCount) return false;
    const MKTTYPE& ty = info.types[type];
    for (int i = 0; i < ty.sessionCount; ++i)
        if (ty.sessionStart[i] <= currentMinute && currentMinute < ty.sessionEnd[i]) return true;
    return false;
}

bool TMarketData::IsTradingNow() const
{
    if (!IsTradingDay(GetTradeDate())) return false;
    for (uint8_t t = 0; t < info.typeCount && t < MARKET_TYPE_ROOM; ++t)
        if (IsTypeInSession(t)) return true;
    return false;
}

// A type without sessions has no first session, so the answer is false, not true.
bool TMarketData::IsBeforeFirstSession(uint8_t type) const
{
    if (type >= info.typeCount || info.types[type].sessionCount == 0) return false;
    return currentMinute < info.types[type].sessionStart[0];
}

bool TMarketData::IsTradingDay(const DATETIME& date) const { return GetWorkdayMgr().IsTradingDay(marketIndex, date); }

DATETIME TMarketData::ToTradeDate(const DATETIME& d) const { return GetWorkdayMgr().NextSessionDay(marketIndex, d); }

int32_t TMarketData::GetFridayNightLimit() const { return GetWorkdayMgr().GetFridayNightLimit(marketIndex); }

// All of Saturday counts, but Sunday only before the limit minute.
bool TMarketData::IsWeekendNightTime(const DATETIME& d) const
{
    int32_t limit = GetFridayNightLimit();
    if (!HasNightSession() || limit < 0) return false;
    int32_t weekday = d.DayOfWeek();
    return weekday == 6 || (weekday == 0 && MinuteOfDay(d) < limit);
}

// Goes the opposite way to ToTradeDate: previous session day instead of next.
DATETIME ToCalendarDate(uint8_t marketIndex, const DATETIME& tradeDate)
{
    return GetWorkdayMgr().PrevSessionDay(marketIndex, tradeDate);
}
