// The intraday chart's days side by side: one live day at the end and the
// history days recalled before it. The series splits the chart width into
// day columns, computes the price, volume and open-interest scales every day
// shares, lays each day out, and keeps the cursor of the keyboard and mouse.
#pragma once
#include "tick_data.h"

#include <cstdint>
#include <vector>

struct DAYCOLUMN {
    int32_t left, top, right, bottom;
};

class CMultiTrend {
public:
    CMultiTrend();
    ~CMultiTrend();
    CMultiTrend(const CMultiTrend&) = delete;
    CMultiTrend& operator=(const CMultiTrend&) = delete;

    void SetOwner(TrendOwner* form);
    void SetToday(const TRENDDATA* records, int32_t count, const VIEW_ATTR_15& attr);
    bool SetOverlay(const TRENDDATA* records, int32_t count, const STKPTR& overlay, int32_t slot);
    void ClearOverlays();
    bool InsertHistoryDay(const TRENDDATA* records, int32_t count, const VIEW_ATTR_15& attr);
    void Clear();
    void RemoveFirstDay();
    void KeepLastDay();

    void SetArea(const RECT& rect) { area = rect; }
    void SetPriceRatio(float ratio) { priceRatio = ratio; }
    float GetPriceRatio() const { return days.empty() ? 0.7f : days.front()->priceRatio; }
    int32_t GetVolumeTop() const { return days.empty() ? 0 : days.front()->volumeTop; }
    bool Layout(const VIEW_ATTR_15& attr, int32_t left, int32_t right, int32_t title, int32_t labelWidth, int32_t bottom);
    int32_t GetReferencePrice(const VIEW_ATTR_15& attr);
    int32_t GetMaxPrice() const { return maxPrice; }
    int32_t GetMinPrice() const { return minPrice; }
    void GetPlotRect(RECT* rect) const;
    double YToPrice(int32_t y) const { return days.empty() ? -1 : days.front()->YToPrice(y); }
    double YToVolume(int32_t y) const { return days.empty() ? -1 : days.front()->YToVolume(y); }

    void SetCursorAt(int32_t x);
    TRENDPOINT* FindPointAt(int32_t x, bool* history);
    TRENDPOINT* FindOverlayPointAt(int32_t x, int32_t slot, bool* history);
    double AveragePriceAt(int32_t x);
    TRENDPOINT* CursorNext(int32_t* x);
    TRENDPOINT* CursorPrev(int32_t* x);
    void SetSplitDragging(bool on) { splitDragging = on; }
    bool IsSplitDragging() const { return splitDragging != 0; }

    int32_t GetDayCount() const { return int32_t(days.size()); }
    _TickData* GetDay(int32_t i) { return i >= 0 && i < GetDayCount() ? days[size_t(i)] : nullptr; }
    const std::vector<DAYCOLUMN>& GetColumns() const { return columns; }
    int32_t GetRefPrice() const { return refPrice; }
    double GetMaxVolume() const { return maxVolume; }
    uint32_t GetMaxOpenInterest() const { return maxOpenInterest; }
    uint32_t GetMinOpenInterest() const { return minOpenInterest; }

    int32_t titleHeight = 0, leftMargin = 0, rightMargin = 0, bottomMargin = 0;
    int32_t charWidth = 0;
    RECT area{};
    TrendOwner* owner = nullptr;
    int32_t cursorDay = -1, cursorIndex = 0, cursorX = 0;

private:
    _TickData* LastOrNewDay();
    // The day whose column holds x, and the index of its point at x on the
    // given points (-1 when none).
    int32_t DayAt(int32_t x) const;
    // The first day from `from` on (step 1) or back (step -1) that has
    // minutes and points; -1 when none.
    int32_t DayWithMinutes(int32_t from, int32_t step) const;
    static int32_t PointIndexAt(const TRENDPOINT* points, int32_t count, int32_t x);

    std::vector<_TickData*> days;
    std::vector<DAYCOLUMN> columns;
    float priceRatio = 0.7f;
    uint8_t splitDragging = 0;
    int32_t minPrice = 0, maxPrice = 0;
    double maxVolume = 0;
    uint32_t maxOpenInterest = 0, minOpenInterest = 0;
    int32_t refPrice = 0;
};
