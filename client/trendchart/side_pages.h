// Pieces of the trend chart's pages that need no window: the layout of the
// tick list in newspaper columns, the steps of the lightning chart's page
// keys, the columns of the price table, and the record of which older days
// hold their overlays' history minutes.
#pragma once
#include "marketdata/stkptr.h"
#include "tick_data.h"

#include <cstdint>
#include <vector>

// The tick list's geometry from the panel's size and its fonts.
struct TICKLISTLAYOUT {
    int32_t rowHeight = 0;   // d
    int32_t numberTop = 0;   // offsets of the number and the header text in a row
    int32_t textTop = 0;
    int32_t blockWidth = 0;
    int32_t blocks = 1;      // b
    int32_t rows = 1;        // r, under the header
    int32_t gap = 0;         // after each block
    int32_t first = 0;       // the first tick shown
    int32_t columns = 4;
    int32_t widths[7] = {};  // 时间 价格 涨跌 现手 [订立 转让] [性质]
};
// e: the width of "0" in the number font (height h1); w2, h2: a full-width
// character of the header font. marketKind 5 and 1 futures add columns
// (indexes are not futures here). tag: the first tick, -1 to follow the
// newest ticks.
TICKLISTLAYOUT TickListLayout(int32_t width, int32_t height, int32_t e, int32_t h1, int32_t w2, int32_t h2,
                              uint8_t marketKind, bool futures, int32_t tag, int32_t tickCount);

// The first visible tick after a page key: back steps stop at 0; a forward
// step landing on or past the tick count is lowered by one.
int32_t StepFirstTick(int32_t first, int32_t step, int32_t tickCount);

// Widths of the price and trade-nature tables' three columns for a grid
// width: 50, width - 120, 50, and 20, width - 60, 20 when the middle one
// would be 80 or narrower.
void PriceTableColumns(int32_t width, int32_t widths[3]);

class CMultiTrend;
// Which older days hold the history minutes of which overlays. A day is
// loaded again when its date, its instrument, the overlays or its slots'
// minute counts differ from what was loaded, or when it was forgotten.
class OverlayDayCache {
public:
    bool Holds(const _TickData* day, const STKPTR* overlays, int32_t count) const;
    void Remember(const _TickData* day, const STKPTR* overlays, int32_t count);
    // One day, or every day with none.
    void Forget(const _TickData* day);
    // Drops the days the chart no longer shows.
    void KeepShown(CMultiTrend& days);
    int32_t Size() const { return int32_t(entries.size()); }

private:
    struct Entry {
        const _TickData* day;
        int32_t year, month, date;
        STKPTR own;
        int32_t count;
        STKPTR overlays[TREND_OVERLAY_SLOTS];
        int32_t minutes[TREND_OVERLAY_SLOTS];
    };
    Entry Make(const _TickData* day, const STKPTR* overlays, int32_t count) const;
    static bool Same(const Entry& a, const Entry& b);
    std::vector<Entry> entries;
};
