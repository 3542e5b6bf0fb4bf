/*
 * Works out sizes and positions for chart side pages from plain numbers, and records which day
 * objects were loaded with which overlays. The free functions depend on their arguments alone. In
 * the cache, Make takes a snapshot of a day as it stands, Remember stores it, and Holds compares a
 * fresh snapshot with the stored one. Remember therefore belongs after a day's minutes are in
 * place, because the counts it stores are read at that moment.
 */
#include "side_pages.h"

#include "multi_trend.h"

#include <algorithm>

TICKLISTLAYOUT TickListLayout(int32_t width, int32_t height, int32_t e, int32_t h1, int32_t w2, int32_t h2,
                              uint8_t marketKind, bool futures, int32_t tag, int32_t tickCount)
{
    TICKLISTLAYOUT l;
    // At least 1, because the height is divided by it below.
    l.rowHeight = std::max(int32_t(std::max(h1, h2) * 1.4), 1);
    l.numberTop = (l.rowHeight - h1 + 1) / 2;
    l.textTop = (l.rowHeight - h2 + 1) / 2;
    const int32_t base[4] = {6 * e, 8 * e, 6 * e, 5 * e};
    std::copy(base, base + 4, l.widths);
    if (futures && marketKind == 5) {
        l.columns = 5;
        l.widths[4] = 2 * w2 + e;
    } else if (futures && marketKind == 1) {
        l.columns = 7;
        l.widths[4] = 5 * e;
        l.widths[5] = 5 * e;
        l.widths[6] = 2 * w2 + e;
    } else {
        l.widths[3] = 9 * e;
    }
    for (int32_t c = 0; c < l.columns; ++c) l.blockWidth += l.widths[c];
    l.blocks = l.blockWidth > 0 ? std::max(width / l.blockWidth, 1) : 1;
    l.rows = std::max(height / l.rowHeight - 1, 1);
    l.gap = std::max((width - l.blocks * l.blockWidth) / l.blocks, 0);
    if (tag != -1) {
        l.first = std::max(tag, 0);
    } else {
        // Rounds up to whole blocks, and only whole blocks are skipped. With 20 rows, 3 blocks and
        // 105 ticks, 6 blocks are needed, so first is 60 and the last block holds 5 ticks.
        const int64_t needed = (int64_t(l.rows) + std::max(tickCount, 0) - 1) / l.rows;
        l.first = needed > l.blocks ? int32_t((needed - l.blocks) * l.rows) : 0;
    }
    return l;
}

int32_t StepFirstTick(int32_t first, int32_t step, int32_t tickCount)
{
    // Summed in 64 bits so that a large step cannot wrap. With 100 ticks, 90 plus 40 gives 99; an
    // empty list gives 0.
    const int64_t moved = int64_t(std::max(first, 0)) + step;
    if (step < 0) return int32_t(std::max<int64_t>(moved, 0));
    if (moved >= tickCount) return std::max(tickCount - 1, 0);
    return int32_t(moved);
}

void PriceTableColumns(int32_t width, int32_t widths[3])
{
    widths[0] = widths[2] = 50;
    widths[1] = width - 50 - 50 - 20;
    // At width 200 the middle column would be 80, so the widths become 20, 140, 20. Either way
    // they add up to width - 20.
    if (widths[1] <= 80) {
        widths[0] -= 30;
        widths[2] -= 30;
        widths[1] += 60;
    }
}

// Reads through day unchecked; Holds and Remember turn null away first.
OverlayDayCache::Entry OverlayDayCache::Make(const _TickData* day, const STKPTR* overlays, int32_t count) const
{
    Entry e{};
    e.day = day;
    e.year = day->tradeDate.year;
    e.month = day->tradeDate.month;
    e.date = day->tradeDate.day;
    e.own = day->stock;
    e.count = std::clamp(count, 0, TREND_OVERLAY_SLOTS);
    for (int32_t s = 0; s < TREND_OVERLAY_SLOTS; ++s) {
        e.overlays[s] = s < e.count ? overlays[s] : STKPTR::None();
        e.minutes[s] = s < e.count ? day->GetOverlayMinuteCount(s) : 0;
    }
    return e;
}

bool OverlayDayCache::Same(const Entry& a, const Entry& b)
{
    auto same = [](const STKPTR& x, const STKPTR& y) { return x.market == y.market && x.index == y.index; };
    if (a.day != b.day || a.year != b.year || a.month != b.month || a.date != b.date || !same(a.own, b.own) ||
        a.count != b.count)
        return false;
    for (int32_t s = 0; s < a.count; ++s)
        if (!same(a.overlays[s], b.overlays[s]) || a.minutes[s] != b.minutes[s]) return false;
    return true;
}

bool OverlayDayCache::Holds(const _TickData* day, const STKPTR* overlays, int32_t count) const
{
    if (!day) return false;
    const Entry now = Make(day, overlays, count);
    for (const Entry& e : entries)
        if (e.day == day) return Same(e, now);
    return false;
}

void OverlayDayCache::Remember(const _TickData* day, const STKPTR* overlays, int32_t count)
{
    if (!day) return;
    // Keeps one entry per day, which Holds relies on when it judges by the first match.
    Forget(day);
    entries.push_back(Make(day, overlays, count));
}

void OverlayDayCache::Forget(const _TickData* day)
{
    if (!day) {
        entries.clear();
        return;
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(), [day](const Entry& e) { return e.day == day; }),
                  entries.end());
}

void OverlayDayCache::KeepShown(CMultiTrend& days)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&days](const Entry& e) {
                                     // Compares pointers without reading through e.day, so the
                                     // stored day need not exist any more.
                                     for (int32_t i = 0; i < days.GetDayCount(); ++i)
                                         if (days.GetDay(i) == e.day) return false;
                                     return true;
                                 }),
                  entries.end());
}
