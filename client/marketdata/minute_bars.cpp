// Today's one-minute bars from the intraday trend: one bar per trading
// minute of the instrument's type, minutes without a point filled flat, each
// stamped with the end of its minute.
#include "data_agent.h"

#include "market_data.h"
#include "market_info.h"
#include "foundation/packed_time_steps.h"

#include <algorithm>
#include <cstring>

namespace {
void FromPoint(BARDATA& b, const TRENDDATA& p)
{
    b.open = p.open ? p.open : p.price;
    b.close = p.price;
    b.high = p.high ? p.high : p.price;
    b.low = p.low ? p.low : p.price;
    b.volume = p.volume;
    b.openInterest = p.openInterest;
    b.amount = float(p.amount);
}

// The end of the minute that starts at t: 09:30 gives 09:31, 23:59 gives
// 00:00 of the next day.
PACKTIME EndOfMinute(PACKTIME t)
{
    uint32_t month = PackTimeMonth(t), day = PackTimeDay(t), hour = PackTimeHour(t), minute = PackTimeMinute(t);
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59) return t;
    if (minute < 59) return t + 1;
    if (hour < 23) return (t & ~PACKTIME(0x7FF)) | ((hour + 1) << 6);
    PACKTIME next = t & ~PACKTIME(0x7FF);
    PackedTimeNextDay(&next);
    return next;
}
}  // namespace

int32_t BuildMinuteBarsFromTrend(STKPTR stock, const TRENDDATA* points, int32_t n, BARDATA* out)
{
    if (n < 1 || !points || !out || !stock.IsValid()) return 0;
    TMarketData* m = MarketTable[stock.market];
    const uint8_t type = STKPTR::LookUpType(stock.market, stock.index);
    if (type >= m->info.typeCount) return 0;
    int32_t total = m->IsOpenOrInitial() ? m->info.types[type].elapsedMinutes + 1 : m->GetMinutesPerDay(type);
    // The sessions come from the server: the day never outgrows the buffer.
    total = std::clamp(total, 0, BAR_DAY_ROOM);
    if (total == 0) return 0;
    std::memset(static_cast<void*>(out), 0, size_t(total) * sizeof(BARDATA));

    // Bars from the points; the first point may hold the opening auction.
    int32_t filled = 0;
    if (points[0].open != 0) {
        FromPoint(out[0], points[0]);
        if (n > 1) {
            const TRENDDATA& p1 = points[1];
            int32_t high1 = p1.high ? p1.high : p1.price, low1 = p1.low ? p1.low : p1.price;
            out[0].close = p1.price;
            out[0].high = std::max(out[0].high, high1);
            out[0].low = std::min(out[0].low, low1);
            out[0].volume = p1.volume;
            out[0].openInterest = p1.openInterest;
            out[0].amount = float(p1.amount);
        }
        filled = 1;
        for (int32_t k = 2; k < n && filled < total; ++k) FromPoint(out[filled++], points[k]);
    } else if (n == 1) {
        const TRENDDATA& p = points[0];
        out[0].open = p.open;
        out[0].close = p.price;
        out[0].high = p.high;
        out[0].low = p.low;
        out[0].volume = p.volume;
        out[0].openInterest = p.openInterest;
        out[0].amount = float(p.amount);
        filled = 1;
    } else {
        for (int32_t k = 1; k < n && filled < total; ++k) FromPoint(out[filled++], points[k]);
    }
    // Minutes without a point repeat the last close.
    for (int32_t i = std::max(filled, 1); i < total; ++i) {
        const BARDATA& prev = out[i - 1];
        BARDATA& b = out[i];
        b.open = b.high = b.low = b.close = prev.close;
        b.volume = prev.volume;
        b.openInterest = prev.openInterest;
        b.amount = prev.amount;
    }

    const int32_t fridayLimit = m->GetFridayNightLimit();
    for (int32_t i = 0; i < total; ++i) {
        uint16_t minute = m->IndexToMinute(uint16_t(i), type);
        DATETIME d = m->marketClock;
        d.hour = minute / 60;
        d.minute = minute % 60;
        d.second = 0;
        out[i].time = EndOfMinute(DATETIME::FoldNightHour(d, fridayLimit).ToPackTime());
    }
    // Cumulative volume and amount to those of each minute.
    for (int32_t i = total - 1; i >= 1; --i) {
        out[i].volume -= out[i - 1].volume;
        out[i].amount -= out[i - 1].amount;
    }
    return total;
}
