// Ex-rights adjustment of a share's bars: the weight file of the instrument,
// forward and backward adjustment of the view's copy of the bars (done
// again on every load, so adjustments never pile up), the question whether
// a time span holds an event and the text of the events' hover tip.
#include "tech_form.h"

#include "foundation/display_settings.h"
#include "foundation/mem_heap.h"
#include "foundation/packed_time_steps.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "marketdata/weights.h"
#include "network/normal_clnt.h"
#include "vcl/menus.h"
#include "views/view_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Compared with the kind of the share's type entry in its market; LoadWeights loads no records for
// types of another kind.
constexpr uint8_t kStockTypeKind = 20;

// Doubles beyond the 32-bit range (a damaged record) end at its limits, not
// in an undefined conversion.
int32_t Truncated(double v)
{
    // NaN passes neither range test below, so it is caught first and becomes 0. In-range values
    // lose their fraction towards zero: 933.9 gives 933, -933.9 gives -933.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// Number of shares that ten old ones become through the event. The share fields count
// ten-thousandths per ten shares: a bonus of 50000 alone gives 5 + 10 = 15.
double Shares(const WEIGHTREC& r)
{
    return double(r.bonus) * 0.0001 + 10 + double(r.rights) * 0.0001 + double(r.transfer) * 0.0001;
}

// Index of the first record not before key (full 32-bit values).
uint32_t FirstNotBefore(const WEIGHTREC* w, uint32_t n, uint32_t key)
{
    // Halving search over [lo, hi); it needs records in ascending order. When all lie before key
    // the result is n, which is no valid index, so callers test for it.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (w[mid].date < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

// 1 is forward, 2 backward, 0 unadjusted. If both items are checked, forward wins.
int32_t TTechForm::ExRightsMode() const { return N27->Checked ? 1 : N28->Checked ? 2 : 0; }

// Reads the records of the current share. False means that the instrument has no usable weight
// data; true can still leave weightCount at 0, when there is no path or the read yields nothing.
bool TTechForm::LoadWeights()
{
    // Only the count is reset, the weights pointer stays as it was. That is why the users of the
    // records test both. The new generation makes AdjustLoadedBars drop its cache even when one of
    // the early returns below is taken.
    weightCount = 0;
    ++weightGeneration;
    const TMarketData* market = StockMarket(attr.stock);
    if (!market || market->info.kind != 0) return false;
    const STKINFO* known = GetStockInfo(attr.stock);
    const uint8_t type = known ? known->type : attr.stock.type;
    // The type is checked against the market's own count and against the array's room before it
    // indexes info.types.
    if (type >= market->info.typeCount || type >= MARKET_TYPE_ROOM || market->info.types[type].kind != kStockTypeKind)
        return false;
    // The request goes out before the test for a known share, so it is also made for one whose
    // code, and with it the file path, can't be told yet.
    if (CurrentNormalClnt) TNormalClnt::RequestWeights(attr.stock.market, attr.stock.index, intptr_t(requestTag));
    if (!known) return false;
    const std::string path = WeightFilePathOf(*market, known->code);
    if (path.empty()) return true;
    uint32_t count = 0;
    ReadWeightFile(path.c_str(), &weights, count);
    weightCount = weights ? count : 0;
    // Counted again because the records have just changed; adjusted bars kept under the earlier
    // number must not be reused.
    ++weightGeneration;
    return true;
}

// Price before the event restated in terms after it: ten old shares plus the paid rights less the
// dividend, spread over the resulting shares. Price 1500, dividend 1000, bonus 50000: (15000 -
// 1000) / 15 = 933.33, cut to 933.
int32_t TTechForm::AdjustPriceForward(int32_t price, const WEIGHTREC& r)
{
    const double v = (double(r.rights) * 0.0001 * double(r.rightsPrice) + double(price) * 10 - double(r.dividend)) /
                     Shares(r);
    return Truncated(v);
}

// Solves the forward formula for the old price. The cut fractions don't come back: 933 with
// dividend 1000 and bonus 50000 gives (15 * 933 + 1000) * 0.1 = 1499.5, so 1499 and not 1500.
int32_t TTechForm::AdjustPriceBackward(int32_t price, const WEIGHTREC& r)
{
    const double v =
        (Shares(r) * double(price) - double(r.rights) * 0.0001 * double(r.rightsPrice) + double(r.dividend)) * 0.1;
    return Truncated(v);
}

void TTechForm::AdjustBarForward(BARDATA& bar, const WEIGHTREC* records, uint32_t count)
{
    // Each record works on the result of the one before, already cut to an integer, so the order
    // of the records affects the prices.
    for (uint32_t k = 0; k < count; ++k) {
        // Only events after the bar's date count; a bar on the event day already trades at the new
        // price.
        if (ComparePackDate(bar.time, records[k].date) >= 0) continue;
        bar.open = AdjustPriceForward(bar.open, records[k]);
        bar.high = AdjustPriceForward(bar.high, records[k]);
        bar.low = AdjustPriceForward(bar.low, records[k]);
        bar.close = AdjustPriceForward(bar.close, records[k]);
    }
}

// n is the number of leading records to consider. The newest event is undone first, then the older
// ones, the reverse of the forward order; the loop stops at the first record dated after the bar.
void TTechForm::AdjustBarBackward(BARDATA& bar, const WEIGHTREC* records, uint32_t n)
{
    while (n > 0 && ComparePackDate(bar.time, records[n - 1].date) >= 0) {
        const WEIGHTREC& r = records[n - 1];
        bar.open = AdjustPriceBackward(bar.open, r);
        bar.high = AdjustPriceBackward(bar.high, r);
        bar.low = AdjustPriceBackward(bar.low, r);
        bar.close = AdjustPriceBackward(bar.close, r);
        --n;
    }
}

namespace {

// The terms of one event as the conversions use them.
struct EventTerms {
    double rightsTerm, dividend, shares;
};

// Equal dates pass, and so do empty and single-record lists.
bool DatesAscending(const WEIGHTREC* w, uint32_t n)
{
    for (uint32_t k = 1; k < n; ++k)
        if (PackTimeDate(w[k].date) < PackTimeDate(w[k - 1].date)) return false;
    return true;
}

}  // namespace

void TTechForm::ApplyForwardAdjustment() { AdjustForwardFrom(0); }

void TTechForm::ApplyBackwardAdjustment() { AdjustBackwardFrom(0); }

// Converts the bars from index first on, in place. They must still hold raw prices, as a second
// run would adjust them twice.
void TTechForm::AdjustForwardFrom(uint32_t first)
{
    if (!weights || weightCount == 0 || !bars || barCount == 0) return;
    // The single pass below relies on sorted dates. Unsorted records go through the slower check
    // of every record against every bar, in the order they are stored.
    if (!DatesAscending(weights, weightCount)) {
        for (uint32_t i = first; i < barCount; ++i) AdjustBarForward(bars[i], weights, weightCount);
        return;
    }
    // Records in date order: a bar goes through the records after its own
    // date, the earlier first, with the same arithmetic as one by one.
    std::vector<EventTerms> terms(weightCount);
    // The terms don't depend on the bar, so they are worked out once per record instead of four
    // times per bar and record.
    for (uint32_t k = 0; k < weightCount; ++k)
        terms[k] = {double(weights[k].rights) * 0.0001 * double(weights[k].rightsPrice), double(weights[k].dividend),
                    Shares(weights[k])};
    auto convert = [](int32_t price, const EventTerms& t) {
        return Truncated((t.rightsTerm + double(price) * 10 - t.dividend) / t.shares);
    };
    // k is the first record after the bar's date and never moves back, which needs bars in
    // ascending date order. Starting at a later bar is fine: the first step skips all the records
    // it has passed.
    uint32_t k = 0;
    for (uint32_t i = first; i < barCount; ++i) {
        BARDATA& bar = bars[i];
        const PACKTIME date = PackTimeDate(bar.time);
        while (k < weightCount && PackTimeDate(weights[k].date) <= date) ++k;
        for (uint32_t j = k; j < weightCount; ++j) {
            bar.open = convert(bar.open, terms[j]);
            bar.high = convert(bar.high, terms[j]);
            bar.low = convert(bar.low, terms[j]);
            bar.close = convert(bar.close, terms[j]);
        }
    }
}

// Same preconditions as AdjustForwardFrom: raw prices and bars in date order. k counts the leading
// records dated on or before the bar and only grows from bar to bar.
void TTechForm::AdjustBackwardFrom(uint32_t first)
{
    if (!weights || weightCount == 0 || !bars || barCount == 0) return;
    uint32_t k = 0;
    for (uint32_t i = first; i < barCount; ++i) {
        while (k < weightCount && ComparePackDate(bars[i].time, weights[k].date) >= 0) ++k;
        AdjustBarBackward(bars[i], weights, k);
    }
}

// Expects freshly loaded raw bars and leaves them adjusted. The cache holds the raw and the
// adjusted state of the last run, so after a small update only the bars from the first difference
// on are converted again.
void TTechForm::AdjustLoadedBars()
{
    const int32_t mode = ExRightsMode();
    AdjustCache& c = adjustCache;
    if (mode == 0 || !weights || weightCount == 0 || !bars || barCount == 0) {
        c.raw.clear();
        c.adjusted.clear();
        return;
    }
    // Adjusted prices are valid for one mode and one set of records only; a change of either
    // empties the cache and all bars are converted.
    if (c.mode != mode || c.generation != weightGeneration) {
        c.raw.clear();
        c.adjusted.clear();
        c.mode = mode;
        c.generation = weightGeneration;
    }
    // Length of the unchanged start. With 500 bars cached, the last one altered and one added,
    // same is 499 and two bars are converted.
    uint32_t same = 0;
    const uint32_t known = uint32_t(std::min<size_t>(c.raw.size(), barCount));
    while (same < known && std::memcmp(&bars[same], &c.raw[same], sizeof(BARDATA)) == 0) ++same;
    // The raw copy must be taken before the next line writes adjusted prices over the start of
    // bars.
    c.raw.assign(bars, bars + barCount);
    if (same) std::memcpy(bars, c.adjusted.data(), same * sizeof(BARDATA));
    if (mode == 1)
        AdjustForwardFrom(same);
    else
        AdjustBackwardFrom(same);
    c.adjusted.assign(bars, bars + barCount);
}

// Both ends of the span are inclusive and are compared as full packed values, time included. The
// records must be in ascending order.
bool TTechForm::HasExRights(PACKTIME from, PACKTIME to) const
{
    if (!weights || weightCount == 0) return false;
    // Quick way out when the span ends before the first record or starts after the last.
    if (weights[0].date > to || weights[weightCount - 1].date < from) return false;
    const uint32_t i = FirstNotBefore(weights, weightCount, from);
    if (i >= weightCount) return false;
    return weights[i].date == from || weights[i].date <= to;
}

// Fills text with up to three events of the span, oldest first, and returns false with an empty
// string when there is none. Bounds are inclusive as in HasExRights.
bool TTechForm::FormatExRights(char* text, size_t size, PACKTIME from, PACKTIME to) const
{
    if (!text || size == 0) return false;
    text[0] = 0;
    if (!weights || weightCount == 0) return false;
    if (weights[0].date > to || weights[weightCount - 1].date < from) return false;
    const uint32_t lo = FirstNotBefore(weights, weightCount, from);
    // The last record not after to: one before the first record after it.
    uint32_t first = 0, last = weightCount;
    while (first < last) {
        const uint32_t mid = first + (last - first) / 2;
        if (weights[mid].date <= to)
            first = mid + 1;
        else
            last = mid;
    }
    if (first == 0) return false;
    const uint32_t hi = first - 1;
    // A hover between two events holds none.
    if (lo >= weightCount || lo > hi) return false;

    // The clamp keeps the precision to one digit in the format strings built below; with 2 the
    // price format becomes %-.2f.
    const int32_t decimals = stockInfo ? std::clamp<int32_t>(stockInfo->serverByte, 0, 9) : 2;
    // A missing or zero divisor counts as 1, so the prices are then shown as stored and nothing is
    // divided by zero.
    const double divisor = stockInfo && stockInfo->priceDivisor ? double(stockInfo->priceDivisor) : 1.0;
    size_t length = 0;
    bool full = false;
    // A piece whose end would reach the end of the buffer ends the text.
    auto put = [&](const char* piece) {
        // Once a piece has been refused, later and shorter ones are dropped too, so the text has
        // no gap in the middle.
        if (full) return;
        const size_t n = std::strlen(piece);
        // Equality is refused as well, because the terminating zero needs a byte: after 4 bytes in
        // a buffer of 10, a piece of 5 fits and one of 6 does not.
        if (length + n >= size) {
            full = true;
            return;
        }
        std::memcpy(text + length, piece, n + 1);
        length += n;
    };
    char piece[128];
    char format[48];
    for (uint32_t k = lo; k <= hi && k < lo + 3 && !full; ++k) {
        const WEIGHTREC& r = weights[k];
        // Pieces end with their own line break, so this one makes an empty line between events.
        if (k != lo) put("\r\n");
        std::snprintf(piece, sizeof piece, "除权日 %04d-%02d-%02d\r\n", int(PackTimeYear(r.date)),
                      int(PackTimeMonth(r.date)), int(PackTimeDay(r.date)));
        put(piece);
        if (r.bonus) {
            std::snprintf(piece, sizeof piece, "每10股送%.3f股\r\n", double(r.bonus) * 0.0001);
            put(piece);
        }
        if (r.rights) {
            std::snprintf(piece, sizeof piece, "每10股配%.3f股\r\n", double(r.rights) * 0.0001);
            put(piece);
        }
        if (r.rightsPrice) {
            std::snprintf(format, sizeof format, "配股价%%-.%df元\r\n", decimals);
            std::snprintf(piece, sizeof piece, format, double(r.rightsPrice) / divisor);
            put(piece);
        }
        if (r.dividend) {
            std::snprintf(format, sizeof format, "每10股送红利%%-.%df元\r\n", decimals);
            std::snprintf(piece, sizeof piece, format, double(r.dividend) / divisor);
            put(piece);
        }
        if (r.transfer) {
            std::snprintf(piece, sizeof piece, "每10股转增%.3f股\r\n", double(r.transfer) * 0.0001);
            put(piece);
        }
        // The share capital is told only for records that change nothing in the price terms.
        const bool capitalOnly = !r.bonus && !r.rights && !r.rightsPrice && !r.dividend && !r.transfer;
        if (capitalOnly && r.floatCapital) {
            std::snprintf(piece, sizeof piece, "上市后流通股本%u万股\r\n", r.floatCapital);
            put(piece);
        }
        if (capitalOnly && r.totalCapital) {
            std::snprintf(piece, sizeof piece, "上市后总股本%u万股\r\n", r.totalCapital);
            put(piece);
        }
    }
    // The last line break goes; nothing written (the first piece did not
    // fit) is no text, never a cut before the buffer.
    if (length <= 2) {
        text[0] = 0;
        return false;
    }
    length -= 2;
    text[length] = 0;
    return true;
}

namespace {

// One minute on, when the time is a valid date and time; else unchanged.
PACKTIME NextMinute(PACKTIME t)
{
    // Validated first because the step is plain arithmetic on the packed value: 10:58 becomes
    // 10:59 by adding 1, 10:59 goes to 11:00, and 23:59 to 00:00 of the next day.
    const uint32_t month = PackTimeMonth(t), day = PackTimeDay(t), hour = PackTimeHour(t), minute = PackTimeMinute(t);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return t;
    if (minute < 59) return t + 1;
    if (hour < 23) return MakePackTime(PackTimeYear(t), month, day, hour + 1, 0);
    PACKTIME next = PackTimeDate(t);
    PackedTimeNextDay(&next);
    return next;
}

// For these periods the time spans are built from whole days, for the others from minutes.
bool DayPeriod(uint8_t period) { return period >= 8 && period <= 12; }

}  // namespace

// Marks each bar whose span holds an event. The span begins just after the previous bar, so an
// event on a day without a bar, such as a Saturday, falls to the next bar.
void TTechForm::DrawExRightsMarks(HDC dc, int32_t first, int32_t count)
{
    if (!weights || weightCount == 0 || timeAxisCount == 0) return;
    const uint32_t z = std::min<uint32_t>(zoomLevel, KLINE_ZOOM_LEVELS - 1);
    const double width = ZoomBarWidth[z], gap = ZoomBarGap[z], pitch = width + gap;
    // Summed in 64 bits so that first + count can't overflow.
    const int64_t end = std::min<int64_t>(int64_t(timeAxisCount), int64_t(first) + count);
    const int b = paneRects[0].bottom;
    HPEN pen = CreatePen(PS_SOLID, 1, COLORREF(uint32_t(ThemeColors[19])) & 0xFFFFFF);
    HGDIOBJ old = SelectObject(dc, pen);
    for (int64_t i = std::max<int32_t>(first, 0); i < end; ++i) {
        PACKTIME from, to;
        if (DayPeriod(attr.period)) {
            // The bar's own day counts up to 23:59, so a record bearing a time of that day is
            // still found.
            to = PackTimeDate(timeAxis[i]) | MakePackTime(0, 0, 0, 23, 59);
            from = PackTimeDate(i > 0 ? timeAxis[i - 1] : timeAxis[0]);
            if (i > 0) PackedTimeNextDay(&from);
        } else {
            to = timeAxis[i];
            from = i > 0 ? NextMinute(timeAxis[i - 1]) : timeAxis[0];
        }
        if (!HasExRights(from, to)) continue;
        const int x = InnerLeft() + int(double(i - first) * pitch + gap + width * 0.5);
        // Upper ends of the columns at distance 0 to 3 from the centre. LineTo leaves out its end
        // point, so the columns are 6, 5, 3 and 1 pixels high and form a small upward arrow, 7
        // pixels wide.
        const int tops[4] = {9, 8, 6, 4};
        for (int d = 0; d <= 3; ++d)
            for (int side : {-1, 1}) {
                // The centre column is the same for both sides and is drawn once.
                if (d == 0 && side == 1) continue;
                MoveToEx(dc, x + side * d, b - 3, nullptr);
                LineTo(dc, x + side * d, b - tops[d]);
            }
    }
    // The pen must be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

bool TTechForm::ShowExRightsTip(int x, int y)
{
    if (timeAxisCount == 0) return false;
    const int bottom = paneRects[0].bottom;
    // Exactly the rows that the marks cover, from bottom - 8 to bottom - 3.
    if (!(bottom - 9 < y && y <= bottom - 3)) return false;
    const double pitch = Pitch();
    const int left = chartRect.left + (AxisShown() && !AxisAtRight() ? axisWidth : 0);
    // Bar under the pointer; a position left of the plot counts as the first visible bar.
    const int64_t s = int64_t(GetFirstVisibleBar()) + (x < left ? 0 : int64_t(double(x - left) / pitch));
    if (s < 0 || s >= int64_t(timeAxisCount)) return false;
    // A mark reaches 3 pixels to each side, so narrow bars widen the search: at a pitch of 1.5 two
    // bars either way, at 7 none.
    const auto k = int64_t(3.0 / pitch);
    const int64_t t = s > k ? s - k : 0;
    const int64_t e = std::min<int64_t>(s + k, int64_t(timeAxisCount) - 1);
    // The span starts after the bar before t, by the same day and minute rules as in
    // DrawExRightsMarks, so the tip finds the events whose marks are drawn there.
    PACKTIME from = t > 0 ? timeAxis[t - 1] : timeAxis[0];
    PACKTIME to = timeAxis[e];
    if (DayPeriod(attr.period)) {
        from = PackTimeDate(from);
        if (t > 0) PackedTimeNextDay(&from);
        to = PackTimeDate(to) | MakePackTime(0, 0, 0, 23, 59);
    } else if (t > 0) {
        from = NextMinute(from);
    }
    char text[1024];
    if (!FormatExRights(text, sizeof text, from, to)) return false;
    ShowHoverTip(text, x, y);
    // The position is kept only when a tip was really shown.
    tipX = x;
    tipY = y;
    return true;
}
