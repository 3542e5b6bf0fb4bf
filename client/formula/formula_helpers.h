// Small pieces that the charts share with the formula engine: an instrument
// overlaid on a chart with its own indicator, the decimals a value needs, a
// readable axis step, the 3-pixel segment hit test and binary searches over
// time keys. Also the link to the shared pool of bar series.
#pragma once
#include "vm_index.h"

#include <cstdint>

class COverlappedStock {
public:
    COverlappedStock();
    ~COverlappedStock();
    COverlappedStock(const COverlappedStock&) = delete;
    COverlappedStock& operator=(const COverlappedStock&) = delete;

    // Releases the series subscriptions of the chain, the last overlay first.
    void ReleaseData(HWND window);

    char code[21];
    const STKINFO* stockInfo = nullptr;
    STKPTR stock;
    CVmIndex* index = nullptr;
    uint8_t mode = 1;
    uint8_t chartData[20] = {};
    char name[16] = {};
    int32_t barAgent = -1;
    int32_t trendAgent = -1;
    // The overlay's own value range of the chart's last drawing.
    double low = 0, high = 0;
    COverlappedStock* next = nullptr;
};

int DecimalPlaces(double value);
void ChooseAxisStep(double range, double* step, int* decimals);
struct FormulaPoint {
    int32_t x;
    int32_t y;
};
bool IsNearSegment(FormulaPoint p, FormulaPoint a, FormulaPoint b);
// Index of the record whose time equals the key, or -1.
int32_t FindBarByTime(const BARDATA* bars, uint32_t count, uint32_t time);
int32_t FindTimeIndex(const uint32_t* times, uint32_t count, uint32_t time);
// Index of the record at the key or the last one before it; -1 when the
// series is empty or the key lies before its first record.
int32_t FindBarAtOrBefore(const BARDATA* bars, uint32_t count, uint32_t time);

// The shared pool of bar series, as the formula engine sees it: by default
// the pool of market data (CDataAgent); tests put a stand-in in its place
// (null restores the pool).
struct FormulaSeriesSource {
    int32_t (*subscribe)(const STKPTR& stock, uint8_t kind, uint32_t param, HWND window, int32_t mode);
    void (*unsubscribe)(int32_t agent, HWND window, int32_t mode);
    // The series' records, oldest first; false when the index names none.
    bool (*getRecords)(int32_t agent, const BARDATA** records, uint32_t* count);
};
void SetFormulaSeriesSource(const FormulaSeriesSource* source);
const FormulaSeriesSource* GetFormulaSeriesSource();
