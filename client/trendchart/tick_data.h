// One trading day of the intraday (minute) chart: the minutes of the chart's
// instrument and of up to seven overlaid instruments, the session time axis
// they are placed on, and the screen geometry the painter draws from (price
// and volume panes, grid rows, time lines and labels, the points of every
// series). The multi-day series owns the days; the view fills them.
#pragma once
#include "marketdata/date_time.h"
#include "marketdata/market_files.h"
#include "marketdata/stkptr.h"
#include "platform/base/winhandles.h"
#include "platform/windows/window.h"

#include <cstdint>

struct VIEW_ATTR_15;

// Posted to the main window when the overlays would stretch a day's time
// axis beyond one day; the main window tells the user.
constexpr UINT WM_OVERLAY_AXIS_REFUSED = WM_USER + 1532;

// Room of the fixed buffers, sized for the longest trading day.
constexpr int32_t TREND_MINUTE_ROOM = 1441;
constexpr int32_t TREND_POINT_ROOM = 1450;
constexpr int32_t TREND_STRENGTH_ROOM = 1451;
constexpr int32_t TREND_GRID_ROOM = 61;
constexpr int32_t TREND_TIME_ROOM = 97;
constexpr int32_t TREND_OVERLAY_SLOTS = 7;
// A merged axis may hold at most this many entries.
constexpr int32_t TREND_AXIS_LIMIT = 1440;

// The main window's average-price mode: the check item "服务端优先(&S)" and
// the radio group "采用金额(&O)", "累计金额(&A)", "累计笔数(&T)".
enum TrendAverageMode : int32_t {
    AVERAGE_BY_AMOUNT = 0,       // "采用金额(&O)": amount over volume
    AVERAGE_BY_TURNOVER = 1,     // "累计金额(&A)": price times volume
    AVERAGE_BY_TRADES = 2,       // "累计笔数(&T)": plain mean of the prices
    AVERAGE_SERVER_FIRST = 0x100  // "服务端优先(&S)": the server's average
};

// What a day needs of the view that owns it.
class TrendOwner {
public:
    // Drops every overlay. Called while a layout is running, so the view
    // posts the removal to itself and runs it from its message loop.
    virtual void PostOverlayRemoval() = 0;
    // The main window's average-price mode (TrendAverageMode bits).
    virtual int32_t GetAveragePriceMode() = 0;

protected:
    ~TrendOwner() = default;
};

#pragma pack(push, 1)
// One entry of a session time axis; hours 24-47 are the next calendar day.
struct AXISTIME {
    uint32_t minute;
    uint32_t hour;
};
#pragma pack(pop)
static_assert(sizeof(AXISTIME) == 8);

// The screen point of every series of the trend and tick charts.
struct TRENDPOINT {
    int32_t x;
    int32_t y;
    float value;
    int32_t hour;
    int32_t minute;
    int32_t price;  // raw
    double volume;
    uint32_t openInterest;
    double amount;
};

// One horizontal grid row.
struct GRIDROW {
    int32_t x0, y0, x1, y1;
    float value;
    float percent;
    int32_t openInterest;  // volume grid only
    uint8_t kind;          // price grid: 1 above the reference, 2 the reference, 3 below
    uint8_t visible;       // the label is drawn
};

// One vertical time line; time = hour x 100 + minute x 100 / 60.
struct TIMELINE {
    int32_t x0, y0, x1, y1;
    int32_t time;
    uint8_t visible;
};

struct TIMELABEL {
    int32_t x, y;
    char text[7];  // "%02d:%02d"
    uint8_t visible;
    int32_t minute;
};

struct CAPTIONANCHOR {
    int32_t x, y;
};

// Display unit of a price: 10 to the power (digits of the divisor -
// decimals - 1), 1 when that power is not positive or there is no record.
int32_t GetPriceUnit(const VIEW_ATTR_15& attr);
// Exact binary search of (minute, hour): its index, or -1.
int32_t FindTimeAxisIndex(const AXISTIME* axis, uint32_t count, uint32_t minute, uint32_t hour);
// Lower bound: the index at which (minute, hour) is or would be inserted.
int32_t TimeAxisInsertPos(const AXISTIME* axis, uint32_t count, uint32_t minute, uint32_t hour);
// The session stamps of an instrument (indexes 0..minutes per day): index 0
// is the opening minute, every later index the end of the minute before it.
// On a night axis a market without night session is moved past midnight.
// Returns the number written (at most room), 0 without an instrument.
int32_t SessionStamps(const STKPTR& stock, bool nightAxis, uint32_t* out, int32_t room);

class _TickData {
public:
    _TickData();
    ~_TickData();
    _TickData(const _TickData&) = delete;
    _TickData& operator=(const _TickData&) = delete;

    bool SetMinutes(const TRENDDATA* records, int32_t count, const VIEW_ATTR_15& attr);
    bool SetOverlayMinutes(const TRENDDATA* records, int32_t count, const STKPTR& stock, int32_t slot);
    bool LoadHistory(const TRENDDATA* records, int32_t count, const VIEW_ATTR_15& attr);
    bool BuildTimeAxis(const STKPTR& stock);

    int32_t GetHighPrice(int32_t base) const;
    int32_t GetLowPrice(int32_t base) const;
    // Both of the above at once (0 and 0 for a day without minutes).
    void GetPriceRange(int32_t base, int32_t* high, int32_t* low) const;
    double GetMaxVolume() const;
    uint32_t GetMaxOpenInterest() const;
    uint32_t GetMinOpenInterest() const;
    void FillOpenInterestGaps();
    int32_t FindIndexOverlay(const VIEW_ATTR_15& attr) const;

    void SetMargins(int32_t left, int32_t right, int32_t title, int32_t labelWidth, int32_t bottom);
    void SetChartRect(const RECT& rect) { chartRect = rect; }
    bool Layout(const VIEW_ATTR_15& attr, float ratio, int32_t rowsHalf);

    int32_t PriceToY(double value) const;
    int32_t OpenInterestToY(uint32_t value) const;
    double YToPrice(int32_t y) const;
    double YToVolume(int32_t y) const;
    void GetVolumeSpan(int32_t* top, int32_t* bottom) const;
    void GetVolumeRect(RECT* rect) const;

    // Drops the overlays (their minutes stay) and lets a later refusal of
    // the merged axis be reported again.
    void ClearOverlays();

    TRENDDATA* GetMinutes() { return minutes; }
    int32_t GetMinuteCount() const { return minuteCount; }
    void SetMinuteCount(int32_t n) { minuteCount = n < 0 ? 0 : (n > TREND_MINUTE_ROOM ? TREND_MINUTE_ROOM : n); }
    TRENDDATA* GetOverlayMinutes(int32_t slot) { return SlotOk(slot) ? overlays[slot].data : nullptr; }
    int32_t GetOverlayCount(int32_t slot) const;
    // The minutes a slot holds, laid out or not.
    int32_t GetOverlayMinuteCount(int32_t slot) const { return SlotOk(slot) ? overlays[slot].count : 0; }
    void SetOverlayCount(int32_t slot, int32_t n);
    TRENDPOINT* GetPoints() { return points; }
    TRENDPOINT* GetOverlayPoints(int32_t slot)
    {
        return SlotOk(slot) && uint32_t(slot) < overlayCount ? overlayPoints[slot] : nullptr;
    }
    TRENDPOINT* GetAverageLine() { return averageLine; }
    TRENDPOINT* GetStrengthBars() { return strengthBars; }
    // Bars after element 0 that the last layout filled.
    int32_t GetStrengthBarCount() const { return strengthBars ? strengthCount : 0; }
    TRENDPOINT* GetVolumeBars() { return volumeBars; }
    TRENDPOINT* GetOpenInterestLine() { return openInterestLine; }
    const GRIDROW* GetPriceGrid() const { return priceGrid; }
    int32_t GetPriceGridCount() const { return priceGridCount; }
    const GRIDROW* GetVolumeGrid() const { return volumeGrid; }
    int32_t GetVolumeGridCount() const { return volumeGridCount; }
    TIMELINE* GetTimeLines() { return timeLines; }
    int32_t GetTimeLineCount() const { return timeLineCount; }
    const TIMELABEL* GetTimeLabels() const { return timeLabels; }
    int32_t GetTimeLabelCount() const { return timeLabelCount; }
    const CAPTIONANCHOR* GetCaptionAnchors() const { return captionAnchors; }
    const AXISTIME* GetTimeAxis() const { return timeAxis; }
    uint32_t GetAxisCount() const { return axisCount; }

    uint32_t decimals = 0;
    uint32_t priceDivisor = 0;
    int32_t titleRule[4] = {};
    int32_t splitRule[4] = {};
    float priceRatio = 0.7f;
    int32_t maxPrice = 0, minPrice = 0;
    double maxVolume = 0;
    int32_t maxOpenInterest = 0, minOpenInterest = 0;
    int32_t refPrice = 0;
    int32_t volumeTop = 0;
    int32_t columnKind = 0;  // 1 only day, 2 first, 3 last, 4 in between
    char dateText[10] = {};
    RECT priceRect{}, volumeRect{};
    uint8_t isHistory = 0;
    int32_t priceStep = 0;
    DATETIME tradeDate{};
    uint8_t hasOverlays = 0;
    uint32_t overlayCount = 0;
    int32_t historyBasePrice = 0;
    STKPTR stock;
    STKPTR overlayStocks[TREND_OVERLAY_SLOTS];
    TrendOwner* owner = nullptr;

private:
    struct OverlaySeries {
        TRENDDATA* data = nullptr;
        int32_t count = 0;
    };
    static bool SlotOk(int32_t slot) { return slot >= 0 && slot < TREND_OVERLAY_SLOTS; }
    bool NightAxis(const STKPTR& own) const;
    void RefuseAxis();
    void ClearLayout();
    bool LayoutPanes(const VIEW_ATTR_15& attr, float ratio, int32_t rowsHalf);
    bool LayoutPricePane(const VIEW_ATTR_15& attr, int32_t rowsHalf);
    void LayoutVolumePane(const VIEW_ATTR_15& attr);
    void LayoutTimeLines(const VIEW_ATTR_15& attr);
    void LayoutAverageAndStrength(const VIEW_ATTR_15& attr, int32_t unit);
    void AddTimeLine(int32_t place, int32_t lineTime, int32_t labelHour, int32_t labelMinute, uint8_t market);
    int32_t PlaceToX(int32_t place) const;
    void Extremes(int32_t base, double* high, double* low) const;
    // The first row pair holding v (rows falling), -1 when v lies below.
    int32_t RowPairOf(double v) const;
    int32_t MapPrice(double v) const;
    class RowMap;
    int32_t PlaceX(int32_t place) const;
    // The merged axis of the last build when nothing it was built from has
    // changed, else a new build; either way the point stamps and their
    // places on the axis are in stampCache.
    bool EnsureTimeAxis(const STKPTR& own);
    // Zeroes what the last layout wrote beyond what this one wrote, or
    // everything after a failed layout.
    void TrimPoints(bool failed);

    TRENDDATA* minutes = nullptr;
    int32_t minuteCount = 0;
    OverlaySeries overlays[TREND_OVERLAY_SLOTS];
    AXISTIME* timeAxis = nullptr;
    uint32_t axisCount = 0;
    int32_t timeLabelCount = 0;
    TRENDPOINT* points = nullptr;
    TRENDPOINT* overlayPoints[TREND_OVERLAY_SLOTS] = {};
    TRENDPOINT* volumeBars = nullptr;
    TRENDPOINT* averageLine = nullptr;
    TRENDPOINT* strengthBars = nullptr;
    int32_t strengthCount = 0;
    GRIDROW priceGrid[TREND_GRID_ROOM] = {};
    GRIDROW volumeGrid[TREND_GRID_ROOM] = {};
    TIMELINE timeLines[TREND_TIME_ROOM] = {};
    TRENDPOINT* openInterestLine = nullptr;
    int32_t leftMargin = 0, rightMargin = 0, titleHeight = 0, bottomMargin = 0;
    int32_t priceGridCount = 0, timeLineCount = 0, volumeGridCount = 0;
    int32_t openInterestRows = 0;  // volume rows 0..this - 1 carry open-interest labels
    // The price rows' values and y for the interpolation.
    double rowValue[TREND_GRID_ROOM] = {};
    double rowInverse[TREND_GRID_ROOM] = {};  // 1 / (value[i] - value[i + 1]), 0 for equal rows
    int32_t rowY[TREND_GRID_ROOM] = {};
    bool rowsFalling = false;
    mutable int32_t rowHint = 1;  // the lower row of the pair the last lookup found
    // Entries of each point buffer that may be non-zero, and what the layout
    // under way has written (every field) from the start of the buffer.
    enum PointBuffer { BUF_POINTS, BUF_VOLUME, BUF_AVERAGE, BUF_STRENGTH, BUF_INTEREST, BUF_OVERLAY, BUF_COUNT = BUF_OVERLAY + TREND_OVERLAY_SLOTS };
    TRENDPOINT** PointBufferAt(int32_t b);
    int32_t dirty[BUF_COUNT] = {};
    int32_t wrote[BUF_COUNT] = {};
    // The merged axis kept between layouts, and what it was built from.
    struct AxisSeriesKey {
        const void* market;
        uint8_t stockMarket, stockType;
        uint16_t stockIndex;
        int32_t count;
        uint8_t hasInfo, infoType, hasData, pad;
        int16_t zone;
        uint16_t close, typeCount;
        uint8_t sessions[18];  // session count, starts and ends of the type
    };
    struct AxisKey {
        uint32_t overlayCount;
        uint8_t hasOverlays, night;
        AxisSeriesKey series[1 + TREND_OVERLAY_SLOTS];
    };
    void MakeAxisKey(const STKPTR& own, AxisKey& key) const;
    AxisKey keptKey{};
    bool axisKept = false;
    // Stamp and axis place of every point of the instrument (series 0) and
    // of each overlay (series 1 + slot), TREND_POINT_ROOM a series.
    struct AxisStamp {
        int32_t hour;
        int16_t minute;
        int16_t place;
    };
    AxisStamp* stampCache = nullptr;
    // x of each place of the axis for the layout under way.
    int32_t placeX[TREND_MINUTE_ROOM + 1] = {};
    int32_t placeCount = 0;
    int32_t keptPlaceKey[5] = {};  // axis length, pane left and right, margins
    bool placesKept = false;
    // The refusal of the merged axis has been reported; the next one waits
    // until the overlays are cleared.
    bool axisRefused = false;

public:
    RECT chartRect{};
    TIMELABEL timeLabels[TREND_TIME_ROOM] = {};
    int32_t charWidth = 0;
    CAPTIONANCHOR captionAnchors[3] = {};
};
