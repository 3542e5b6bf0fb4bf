// The trend chart as the page window drives it when it switches views: the
// minute or the tick chart, and the trading day shown. The trend chart view
// implements it; the page window reaches it without knowing the view.
#pragma once
#include "foundation/packtime.h"

class TObject;

class TrendChartPort {
public:
    virtual bool IsTickMode() const = 0;
    // Switches between the minute and the tick chart.
    virtual void N16Click(TObject* sender) = 0;
    // Shows the trading day of that date.
    virtual void ShowDay(PACKTIME day) = 0;
    // "商品叠加": picks an overlay instrument (a chart without overlays
    // does nothing).
    virtual void N13Click(TObject* sender) {}
    // "历史回忆": the days the item's Tag names (0 today, 1-9 the last 2-10
    // days, 10 a chosen date).
    virtual void HistoryRecall(TObject* sender) {}

protected:
    ~TrendChartPort() = default;
};
