// What a chart hands the trading panel: a price taken from the side panel
// and the order button pressed from it. The main window installs its panel;
// while none is installed, a chart's price goes nowhere.
#pragma once
#include "marketdata/stkptr.h"

class ChartOrderTarget {
public:
    virtual ~ChartOrderTarget() = default;
    // Puts the instrument and the price into the order panel (flag 0).
    virtual void SetOrderFromChart(const STKPTR& stock, double price, int flag) = 0;
    // Presses buy or sell of the order panel as its offset item says.
    virtual void PlaceOrderFromChart() = 0;
};

void SetChartOrderTarget(ChartOrderTarget* target);
ChartOrderTarget* GetChartOrderTarget();
