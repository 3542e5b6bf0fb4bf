// The calendar and the path of the generated market: trading dates, states
// and minutes by the clock, and every instrument's trades, from which all
// sums (minutes, bars, days, the day so far) are made.
#include "market.h"
#include "mix.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

constexpr int64_t kDay = 86400;
constexpr int kSettlement = 16 * 60;  // the trading day turns at 16:00

int64_t MonotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int Weekday(int64_t local)
{
    time_t t = time_t(local);
    tm out{};
    gmtime_r(&t, &out);
    return out.tm_wday;
}

bool Weekend(int64_t date) { return Weekday(date) == 0 || Weekday(date) == 6; }

int64_t Midnight(LocalTime t) { return t - ((t % kDay) + kDay) % kDay; }

int MinuteOfDay(uint16_t hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

}  // namespace

void Span::Add(const Trade& t)
{
    if (trades == 0) open = high = low = t.price;
    high = std::max(high, t.price);
    low = std::min(low, t.price);
    close = t.price;
    volume += t.volume;
    amount += t.amount;
    interest = t.interest;
    lastVolume = float(t.volume / t.Trades());
    trades += t.Trades();
}

Trade Trade::Part(LocalTime after, LocalTime upTo) const
{
    Trade p = *this;
    const LocalTime from = std::max(at, after + 1), to = std::min<LocalTime>(at + seconds - 1, upTo);
    p.at = from;
    p.seconds = uint16_t(to >= from ? to - from + 1 : 0);
    // Each trade's share times the trades of the part: whole lots stay whole.
    const double trades = double(uint32_t(count) * p.seconds);
    p.volume = volume / Trades() * trades;
    p.amount = amount / Trades() * trades;
    return p;
}

void Span::Add(const Span& s)
{
    if (s.trades == 0) return;
    if (trades == 0) open = high = low = s.open;
    high = std::max(high, s.high);
    low = std::min(low, s.low);
    close = s.close;
    volume += s.volume;
    amount += s.amount;
    interest = s.interest;
    lastVolume = s.lastVolume;
    trades += s.trades;
}

MarketClock MarketClock::FromLocal(LocalTime seconds)
{
    time_t t = time_t(seconds);
    tm out{};
    gmtime_r(&t, &out);
    return MarketClock{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
}

void GeneratedMarket::StartClock(int minuteOfDay, double speed)
{
    // The last weekday on which the exchange's clock read that time: the
    // market never runs ahead of the machine's clock. The terminal dates
    // the files it keeps by the machine's clock and the day they belong to
    // by the market's, so a market day still to come would make a file
    // written a moment ago look a day old, and fetched again for ever.
    const LocalTime real = int64_t(::time(nullptr)) + kExchangeZone;
    int64_t date = Midnight(real);
    if (date + int64_t(minuteOfDay) * 60 > real) date -= kDay;
    while (Weekend(date)) date -= kDay;
    // From the turn of the day on, a market reports the next trading date
    // with the clock's time: one trading day further back, so that what it
    // reports has come too.
    if (minuteOfDay >= kSettlement) date = PreviousTradingDate(date);
    clockSet = true;
    clockStart = date + int64_t(minuteOfDay) * 60;
    clockStartMs = MonotonicMs();
    clockSpeed = speed;
    now = clockStart;
}

void GeneratedMarket::StopClockAt(LocalTime at)
{
    clockSet = true;
    clockStart = at;
    clockStartMs = MonotonicMs();
    clockSpeed = 0;
    now = at;
}

void GeneratedMarket::ClockLater(int64_t ms)
{
    if (clockSet) clockStartMs -= ms;
}

LocalTime GeneratedMarket::Now() const
{
    if (!clockSet) return int64_t(::time(nullptr)) + kExchangeZone;
    return clockStart + int64_t(double(MonotonicMs() - clockStartMs) * clockSpeed / 1000.0);
}

int64_t GeneratedMarket::TradingDate(const GeneratedExchange&, LocalTime t) const
{
    int64_t date = Midnight(t);
    if (!clockSet) return date;  // around the clock: every day is a trading day
    if ((t - date) / 60 >= kSettlement) date += kDay;
    while (Weekend(date)) date += kDay;
    return date;
}

int64_t GeneratedMarket::PreviousTradingDate(int64_t date)
{
    do date -= kDay;
    while (Weekend(date));
    return date;
}

int64_t GeneratedMarket::NextTradingDate(int64_t date)
{
    do date += kDay;
    while (Weekend(date));
    return date;
}

uint8_t GeneratedMarket::State(const GeneratedExchange& e, LocalTime t) const
{
    if (!clockSet) return 2;
    const int64_t date = TradingDate(e, t);
    // A night market counts its day from the evening before.
    const int64_t from = e.HasNightSession() ? PreviousTradingDate(date) : date;
    const int64_t minute = (t - from) / 60;  // negative before the day's midnight: not yet open
    if (minute < MinuteOfDay(e.open)) return 0;
    if (minute < MinuteOfDay(e.close)) return 2;
    return 1;
}

void GeneratedMarket::ExchangeTime(const GeneratedExchange& e, LocalTime t, uint32_t* yyyymmdd, uint32_t* hhmmss) const
{
    const MarketClock c = MarketClock::FromLocal(t);
    MarketClock day = c;
    int hour = c.hour;
    if (!clockSet) {
        // Until the next night open the night market keeps the evening before.
        if (e.HasNightSession() && c.hour * 100 + c.minute < e.open) {
            day = MarketClock::FromLocal(Midnight(t) - kDay);
            hour += 24;
        }
    } else {
        const int64_t date = TradingDate(e, t);
        if (e.HasNightSession()) {
            const int64_t evening = PreviousTradingDate(date);
            day = MarketClock::FromLocal(evening);
            hour = int((t - evening) / 3600);
        } else {
            day = MarketClock::FromLocal(date);
        }
    }
    *yyyymmdd = uint32_t(day.year * 10000 + day.month * 100 + day.day);
    *hhmmss = uint32_t(hour * 10000 + c.minute * 100 + c.second);
}

const std::vector<LocalTime>& GeneratedMarket::Minutes(const GeneratedInstrument& s, int64_t date) const
{
    const GeneratedExchange& ex = exchanges[s.exchange];
    const bool wholeDay = !clockSet && date == TradingDate(ex, now);
    auto key = std::make_tuple(int(s.exchange), int(s.type), date, wholeDay);
    auto it = minuteCache.find(key);
    if (it != minuteCache.end()) return it->second;
    if (minuteCache.size() > 20000) minuteCache.clear();
    std::vector<LocalTime> out;
    if (wholeDay) {
        for (int m = 0; m < 1440; ++m) out.push_back(date + int64_t(m) * 60);
    } else if (!Weekend(date)) {
        const int64_t evening = PreviousTradingDate(date);
        for (const auto& [from, to] : ex.types[s.type].sessions) {
            for (int m = MinuteOfDay(from); m < MinuteOfDay(to); ++m) {
                // Night hours follow the evening before; the day sessions of
                // a night market fall on the trading date.
                out.push_back(!ex.HasNightSession() ? date + int64_t(m) * 60
                              : m < 1800            ? evening + int64_t(m) * 60
                                                    : date + int64_t(m - 1440) * 60);
            }
        }
        std::sort(out.begin(), out.end());
    }
    return minuteCache.emplace(key, std::move(out)).first->second;
}

int32_t GeneratedMarket::Price(const GeneratedInstrument& s, int64_t minute) const
{
    return Price(s, minute, Midnight(minute * 60));
}

int32_t GeneratedMarket::Price(const GeneratedInstrument& s, int64_t minute, int64_t day) const
{
    if (s.underlying >= 0) return OptionPrice(s, minute);
    const double p1 = Unit(s.phase, 21) * 6.283, p2 = Unit(s.phase, 22) * 6.283, p3 = Unit(s.phase, 23) * 6.283;
    const double x = double(minute);
    const double v = 0.06 * std::sin(x / 5000 + p1) + 0.025 * std::sin(x / 700 + p2) + 0.008 * std::sin(x / 90 + p3) +
                     0.004 * (Unit(s.phase, uint64_t(minute)) - 0.5);
    double p = s.base * (1 + v);
    // Unadjusted prices before the ex-dates: back through the newest event
    // (the dividend) first, then the rights issue (3 per 10), then the bonus
    // issue (10 per 10).
    if (s.dividendDate && day < s.dividendDate) p += s.dividend / 10.0;
    if (s.rightsDate && day < s.rightsDate) p = (13 * p - 3.0 * s.rightsPrice) / 10;
    if (s.splitDate && day < s.splitDate) p *= 2;
    return std::max<int32_t>(s.tick, int32_t(std::lround(p / s.tick)) * s.tick);
}

GeneratedMarket::OptionInputs GeneratedMarket::InputsAt(const GeneratedInstrument& s, int64_t minute) const
{
    constexpr double kRate = 0.02, kYear = 365.0 * kDay;
    const GeneratedInstrument& u = instruments[size_t(s.underlying)];
    OptionInputs in;
    in.spot = double(Price(u, minute)) / u.divisor;
    // An hour at least: an option past its last day is priced as in its
    // last hour.
    in.black.years = std::max(double(s.expiry - minute * 60), 3600.0) / kYear;
    in.black.discount = std::exp(-kRate * in.black.years);
    in.black.forward = s.onFuture ? in.spot : in.spot / in.black.discount;
    in.black.strike = double(s.strike) / s.divisor;
    in.black.call = s.call;
    // The smile: a level and wings of the underlying's own, a skew (down
    // on the index, slightly up on commodities), and a slow drift of its
    // own at each strike, the same for the call and the put there.
    const double x = std::log(in.black.strike / in.black.forward) / std::sqrt(std::max(in.black.years, 1.0 / 52));
    const double level = 0.15 + 0.10 * Unit(u.phase, 61), wings = 0.25 + 0.15 * Unit(u.phase, 62);
    const double skew = s.onFuture ? 0.03 : -0.12;
    const double drift =
        0.015 * std::sin(double(minute) / 1500 + 6.283 * Unit(u.phase ^ uint32_t(s.strike), 63));
    in.volatility = std::clamp(level + skew * x + wings * x * x + drift, 0.05, 2.0);
    return in;
}

// American options on a future are valued with the American method;
// everything else (European, or on the index) with Black's formula.
bool GeneratedMarket::American(const GeneratedInstrument& s) { return s.style == 1 && s.onFuture; }

int32_t GeneratedMarket::OptionPrice(const GeneratedInstrument& s, int64_t minute) const
{
    const OptionInputs in = InputsAt(s, minute);
    const double value = OptionValue(in.black, in.volatility, American(s));
    // Never below the intrinsic value on the underlying, nor below what no
    // volatility would give, nor below one step.
    const double intrinsic = std::max(0.0, s.call ? in.spot - in.black.strike : in.black.strike - in.spot);
    const double least = std::max(intrinsic, BlackFloor(in.black)) * s.divisor / s.tick;
    const int64_t ticks = std::max<int64_t>({1, std::llround(value * s.divisor / s.tick), int64_t(std::ceil(least - 1e-9))});
    return int32_t(ticks * s.tick);
}

OptionNow GeneratedMarket::OptionOf(size_t i)
{
    OptionNow o;
    if (i >= instruments.size() || instruments[i].underlying < 0) return o;
    const GeneratedInstrument& s = instruments[i];
    const Live& l = LiveOf(i);
    // The minute of the last trade: every trade of an option's minute is at
    // that minute's price.
    int64_t minute = now / 60;
    if (l.day.trades) {
        const std::vector<LocalTime>& minutes = Minutes(s, l.date);
        size_t k = std::min(l.minute, minutes.size() - 1);
        thread_local std::vector<Trade> trades;
        for (; k > 0; --k) {
            TradesOf(s, minutes[k], trades);
            if (!trades.empty() && trades.front().at <= now && minutes[k] <= now) break;
        }
        minute = minutes[k] / 60;
    } else {
        const std::vector<LocalTime>& before = Minutes(s, PreviousTradingDate(l.date));
        if (!before.empty()) minute = before.back() / 60;
    }
    const OptionInputs in = InputsAt(s, minute);
    o.valid = true;
    o.last = l.day.trades ? l.day.close : l.prevClose;
    o.price = double(o.last) / s.divisor;
    o.spot = in.spot;
    o.forward = in.black.forward;
    o.strike = in.black.strike;
    o.discount = in.black.discount;
    o.years = in.black.years;
    o.call = s.call;
    o.onFuture = s.onFuture;
    o.tick = double(s.tick) / s.divisor;
    // A price on or below what exercising (or no volatility) gives, or at
    // or above what any volatility gives, implies no volatility: it and the
    // measures taken at it are no value.
    const bool american = o.american = American(s);
    const double volatility = OptionImpliedVolatility(in.black, o.price, american);
    if (volatility > 0) {
        const BlackMeasures m = OptionMeasuresAt(in.black, volatility, s.onFuture, american);
        o.volatility = volatility;
        o.delta = m.delta;
        o.gamma = m.gamma;
        o.theta = m.theta;
        o.vega = m.vega;
        o.rho = m.rho;
    } else {
        o.volatility = o.delta = o.gamma = o.theta = o.vega = o.rho = std::numeric_limits<double>::quiet_NaN();
    }
    o.historical = 0.2 + 0.05 * Unit(s.phase, 51);
    const MarketClock e = MarketClock::FromLocal(s.expiry);
    o.expiry = uint32_t(e.year * 10000 + e.month * 100 + e.day);
    o.style = s.style;
    return o;
}

void GeneratedMarket::TradesOf(const GeneratedInstrument& s, LocalTime start, std::vector<Trade>& out) const
{
    TradesOf(s, start, Price(s, start / 60 - 1), Price(s, start / 60), out);
}

GeneratedMarket::Limits GeneratedMarket::LimitsOf(const GeneratedInstrument& s, int64_t date) const
{
    if (s.limitPercent <= 0) return {};
    const uint64_t key = uint64_t(&s - instruments.data()) << 32 | uint64_t(date / kDay);
    auto it = limitCache.find(key);
    if (it != limitCache.end()) return it->second;
    if (limitCache.size() > 400000) limitCache.clear();
    // The walk's close of the day before: the same as that day's last trade
    // unless it ended held at a limit of its own.
    Limits l;
    const std::vector<LocalTime>& before = Minutes(s, PreviousTradingDate(date));
    if (!before.empty()) {
        const double base = Price(s, before.back() / 60, date);
        l.up = std::max(s.tick, int32_t(std::floor(base * (100 + s.limitPercent) / 100 / s.tick)) * s.tick);
        l.down = std::max(s.tick, int32_t(std::ceil(base * (100 - s.limitPercent) / 100 / s.tick)) * s.tick);
    }
    limitCache.emplace(key, l);
    return l;
}

void GeneratedMarket::TradesOf(const GeneratedInstrument& s, LocalTime start, int32_t from, int32_t to,
                               std::vector<Trade>& out) const
{
    out.clear();
    // No trade outside the day's limits.
    const Limits limits = LimitsOf(s, TradingDate(exchanges[s.exchange], start));
    auto bounded = [&](int32_t price) { return limits.up ? std::clamp(price, limits.down, limits.up) : price; };
    from = bounded(from);
    to = bounded(to);
    const int64_t minute = start / 60;
    const int n = 1 + int(Mix(uint64_t(s.phase) * 31 + uint64_t(minute)) % 4);
    int32_t previous = from;
    // Each trade falls somewhere in its own slot of the minute, a different
    // second for each instrument and minute: spaced evenly at the same
    // seconds for all, the whole market stood still for 24 s of every minute.
    // A busy contract trades throughout each slot instead, two to four times
    // a second at the slot's price.
    const int slot = 60 / n;
    const int shift = s.busy ? 0 : int(Mix(uint64_t(s.phase) * 13 + uint64_t(minute) * 5 + 1) % uint64_t(slot));
    for (int k = 0; k < n; ++k) {
        Trade t{};
        t.at = start + k * slot + shift;
        // An option trades at its price of the minute throughout.
        if (k == n - 1 || s.underlying >= 0) {
            t.price = to;
        } else {
            const double mid = from + double(to - from) * (k + 1) / n;
            const int noise = int(Mix(uint64_t(s.phase) ^ uint64_t(minute) << 3 ^ uint64_t(k)) % 5) - 2;
            t.price = bounded(std::max<int32_t>(s.tick, int32_t(std::lround(mid / s.tick) + noise) * s.tick));
        }
        const uint64_t lotsMix = Mix(uint64_t(s.phase) * 7 + uint64_t(minute) * 8 + uint64_t(k));
        // A busy slot: trades of 1 to 3 lots each, all of the same size.
        if (s.busy) {
            t.count = uint16_t(2 + (lotsMix >> 32) % 3);
            t.seconds = uint16_t(k == n - 1 ? 60 - k * slot : slot);
        }
        const double lots = s.busy ? double(t.Trades() * (1 + lotsMix % 3)) : double(1 + lotsMix % 12);
        t.volume = lots * s.volumeUnit;
        t.amount = t.volume * t.price / s.divisor * s.tradeUnit;
        if (s.interestBase)
            t.interest = uint32_t(double(s.interestBase) * (1 + 0.02 * std::sin(double(minute) / 300 + s.phase % 7)));
        t.side = t.price >= previous ? 1 : 2;
        previous = t.price;
        out.push_back(t);
    }
}

Span GeneratedMarket::MinuteSpan(const GeneratedInstrument& s, LocalTime start, LocalTime upTo) const
{
    thread_local std::vector<Trade> trades;
    TradesOf(s, start, trades);
    Span out;
    for (const Trade& t : trades)
        if (t.at <= upTo) out.Add(t.Part(LLONG_MIN, upTo));
    return out;
}

Span GeneratedMarket::DaySpan(size_t i, int64_t date) const
{
    const uint64_t key = uint64_t(i) << 32 | uint64_t(date / kDay);
    auto it = dayCache.find(key);
    if (it != dayCache.end()) return it->second;
    // Bounded: a client walking all history of all instruments starts it over.
    if (dayCache.size() > 400000) dayCache.clear();
    Span day;
    WalkDay(instruments[i], date, [&](const std::vector<Trade>& trades) {
        for (const Trade& t : trades) day.Add(t);
    });
    dayCache.emplace(key, day);
    return day;
}

void GeneratedMarket::WalkDay(const GeneratedInstrument& s, int64_t date,
                              const std::function<void(const std::vector<Trade>&)>& minute) const
{
    thread_local std::vector<Trade> trades;
    // Minutes of a session follow one another: each one's close is the
    // next one's starting price.
    LocalTime previous = LLONG_MIN;
    int32_t price = 0;
    for (LocalTime m : Minutes(s, date)) {
        const int32_t from = m == previous + 60 ? price : Price(s, m / 60 - 1);
        price = Price(s, m / 60);
        previous = m;
        TradesOf(s, m, from, price, trades);
        minute(trades);
    }
}

GeneratedMarket::PastDay GeneratedMarket::PastDayOf(size_t i, int64_t date) const
{
    PastDay out;
    WalkDay(instruments[i], date, [&](const std::vector<Trade>& trades) {
        if (trades.empty()) return;
        out.minuteCloses.emplace_back(trades.back().at, trades.back().price);
        for (const Trade& t : trades) out.day.Add(t);
    });
    return out;
}

GeneratedMarket::Live& GeneratedMarket::LiveOf(size_t i)
{
    const GeneratedInstrument& s = instruments[i];
    Live& l = live[i];
    const int64_t date = TradingDate(exchanges[s.exchange], now);
    if (l.date != date || l.upTo > now) {
        l = Live{};
        l.date = date;
        l.prevClose = DaySpan(i, PreviousTradingDate(date)).close;
        l.upTo = LLONG_MIN;
    }
    const std::vector<LocalTime>& minutes = Minutes(s, date);
    thread_local std::vector<Trade> trades;
    while (l.minute < minutes.size() && minutes[l.minute] <= now) {
        TradesOf(s, minutes[l.minute], trades);
        for (const Trade& t : trades)
            if (const Trade part = t.Part(l.upTo, now); part.seconds > 0) l.day.Add(part);
        if (minutes[l.minute] + 60 > now) break;
        ++l.minute;
    }
    l.upTo = now;
    // A price held by the operator: the walk's trades go on underneath, the
    // quote shows the held price until the day ends.
    if (!held.empty()) {
        auto h = held.find(i);
        if (h != held.end() && h->second.first == date && l.day.trades) {
            // Held within the day's limits, as any trade.
            const Limits limits = LimitsOf(instruments[i], date);
            l.day.close = limits.up ? std::clamp(h->second.second, limits.down, limits.up) : h->second.second;
            l.day.high = std::max(l.day.high, l.day.close);
            l.day.low = std::min(l.day.low, l.day.close);
        }
    }
    return l;
}

GeneratedMarket::QuoteNow GeneratedMarket::QuoteOf(size_t i)
{
    const Live& l = LiveOf(i);
    QuoteNow q;
    q.prevClose = l.prevClose;
    q.volume = l.day.volume;
    q.last = l.day.trades ? l.day.close : l.prevClose;
    const Limits limits = LimitsOf(instruments[i], l.date);
    q.limitUp = limits.up;
    q.limitDown = limits.down;
    int32_t bids[5], asks[5];
    uint32_t bidVolumes[5], askVolumes[5];
    Depth(instruments[i], q.last, bids, bidVolumes, asks, askVolumes);
    q.bid = bids[0];
    q.ask = asks[0];
    q.bidVolume = bidVolumes[0];
    q.askVolume = askVolumes[0];
    return q;
}

void GeneratedMarket::HoldPrice(size_t i, int32_t value)
{
    if (i >= instruments.size()) return;
    if (value <= 0) {
        held.erase(i);
    } else {
        held[i] = {TradingDate(exchanges[instruments[i].exchange], now), value};
    }
    // The next quote is built afresh from the walk with the held price on top.
    live[i] = Live{};
}

int GeneratedMarket::FindByCodes(const std::string& exchange, const std::string& code) const
{
    for (size_t e = 0; e < exchanges.size(); ++e)
        if (exchange.empty() || exchanges[e].code == exchange) {
            const int i = FindInstrument(int(e), code);
            if (i >= 0) return i;
        }
    return -1;
}

void GeneratedMarket::Depth(const GeneratedInstrument& s, int32_t last, int32_t bids[5], uint32_t bidVolumes[5],
                            int32_t asks[5], uint32_t askVolumes[5]) const
{
    for (int k = 0; k < 5; ++k) {
        const uint32_t depth = uint32_t(1 + Unit(s.phase ^ uint32_t(last), uint64_t(k)) * 200);
        bids[k] = std::max(s.tick, last - k * s.tick);
        bidVolumes[k] = depth * s.volumeUnit;
        asks[k] = last + (k + 1) * s.tick;
        askVolumes[k] = (depth + uint32_t(k) * 3) * s.volumeUnit;
    }
}
