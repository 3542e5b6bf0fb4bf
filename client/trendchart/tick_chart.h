// The lightning chart's series and geometry: a copy of the day's ticks, the
// window of ticks that fits the width at the zoom (following the newest
// ticks until the user scrolls back), the price and volume scales of that
// window, and the screen points the painter draws from.
#pragma once
#include "tick_data.h"

#include <cstdint>

struct TICKREC;
struct VIEW_ATTR_15;

class _Tick {
public:
    _Tick();
    ~_Tick();
    _Tick(const _Tick&) = delete;
    _Tick& operator=(const _Tick&) = delete;

    // Pixels per tick of a zoom level: 0 a quarter, 1 a half, n above 1 n - 1.
    static float ZoomOfLevel(int32_t level);

    bool SetTicks(const TICKREC* records, int32_t count, const VIEW_ATTR_15& attr);
    void SetArea(const RECT& rect, int32_t left, int32_t right, int32_t title, int32_t bottom);
    bool Layout(const VIEW_ATTR_15& attr);

    int32_t PriceToY(int32_t value, int32_t unit) const;
    int32_t OpenInterestToY(uint32_t value) const;
    double PriceAt(int32_t y, bool atCursor) const;
    double VolumeAt(int32_t y) const;
    TICKREC* SetCursorAt(int32_t x);
    TICKREC* CursorNext(int32_t* x, int32_t* y);
    TICKREC* CursorPrev(int32_t* x, int32_t* y);
    int32_t AveragePriceAt(int32_t x) const;

    void GetPlotRect(RECT* rect) const;
    void GetVolumePlotRect(RECT* rect) const;
    void GetTimeBandRect(RECT* rect) const;
    void GetPlotBounds(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) const;
    void GetVolumeSpan(int32_t* top, int32_t* bottom) const;

    const GRIDROW* GetPriceGrid() const { return priceGrid; }
    int32_t GetPriceGridCount() const { return priceGridCount; }
    const GRIDROW* GetVolumeGrid() const { return volumeGrid; }
    int32_t GetVolumeGridCount() const { return volumeGridCount; }
    TRENDPOINT* GetPricePoints() { return pricePoints; }
    TRENDPOINT* GetAveragePoints() { return averagePoints; }
    TRENDPOINT* GetVolumeBars() { return volumeBars; }
    TRENDPOINT* GetOpenInterestPoints() { return openInterestPoints; }
    int32_t GetVisibleCount() const { return visibleCount; }
    TICKREC* GetTicks() { return ticks; }
    int32_t GetCount() const { return tickCount; }

    float zoom = 0;
    uint32_t decimals = 0, priceDivisor = 0;
    int32_t firstTick = -1;
    int32_t endTick = -1;
    float priceRatio = 0.7f;
    int32_t volumeTop = -1;
    int32_t cursorTick = 0, cursorX = 0, cursorY = 0;
    int32_t panX = 0;
    uint8_t splitDragging = 0, panning = 0;
    CAPTIONANCHOR captionAnchors[3] = {};
    int32_t titleRule[4] = {};
    int32_t refLine[4] = {};
    uint8_t followEnd = 1;
    int32_t capacity = 0;
    int32_t leftMargin = 0, rightMargin = 0, titleHeight = 0, bottomMargin = 0;
    int32_t showAverage = 0;
    RECT priceRect{}, volumeRect{}, area{};
    int32_t maxPrice = 0, minPrice = 0;
    double maxVolume = 0;
    uint32_t maxOpenInterest = 0, minOpenInterest = 0;
    int32_t priceGridCount = 0, visibleCount = 0, volumeGridCount = 0;

private:
    void ComputeRange(int32_t unit);
    bool LayoutPanes(const VIEW_ATTR_15& attr);
    bool LayoutPricePane(const VIEW_ATTR_15& attr);
    bool LayoutVolumePane(const VIEW_ATTR_15& attr);
    void SetAnchors();
    int32_t PointX(int32_t j) const;
    // Index into the visible points of the point at x (equal, or x between
    // the point before (exclusive) and it (inclusive)); -1 when none.
    int32_t VisibleIndexAt(int32_t x) const;
    TICKREC* CursorTo(int32_t tick, int32_t* x, int32_t* y);

    TICKREC* ticks = nullptr;
    int32_t tickCount = 0;
    TRENDPOINT* pricePoints = nullptr;
    TRENDPOINT* averagePoints = nullptr;
    TRENDPOINT* volumeBars = nullptr;
    TRENDPOINT* openInterestPoints = nullptr;
    GRIDROW priceGrid[TREND_GRID_ROOM] = {};
    GRIDROW volumeGrid[TREND_GRID_ROOM] = {};
    int32_t openInterestRows = 0;
    // Ticks the last layout saw: a window that held all of them follows on.
    int32_t laidOutCount = 0;
    int32_t rowValue[TREND_GRID_ROOM] = {};
};
