// The K-line chart as the main window's commands drive it: its period, its
// menu actions and the indicator a keyboard-wizard choice applies. The K-line
// chart view implements it; the main window reaches it without knowing the
// view class, as the page window reaches the trend chart.
#pragma once
#include <cstdint>

class TObject;
class TMenuItem;

class KLineChartPort {
public:
    // Shows the chart in period code 0-14; codes 3 and 12 ask the user for
    // the count of minutes or days.
    virtual void SetPeriod(int32_t code) = 0;
    // "商品叠加": picks an overlay instrument.
    virtual void N29Click(TObject* sender) = 0;
    // "套利分析".
    virtual void N20Click(TObject* sender) = 0;
    // "画线工具".
    virtual void NLineClick(TObject* sender) = 0;
    // The ex-rights items of the chart's menu: 0 "不除权(&R)", 1 "前复权",
    // 2 "后复权" (null when the chart has none); N25Click takes one of them.
    virtual TMenuItem* ExRightsItem(int32_t mode) = 0;
    virtual void N25Click(TObject* sender) = 0;
    // "指标管理".
    virtual void N30Click(TObject* sender) = 0;
    // Inverts the price axis.
    virtual void N37Click(TObject* sender) = 0;
    // Puts the indicator of that name in the main chart (flag 1).
    virtual void ApplyIndex(const char* name, int32_t flag) = 0;
    // What the analysis menu shows of the chart when it opens.
    struct AnalysisState {
        bool overlaid = false;         // overlays on the chart (not a spread)
        bool overlayRelative = true;   // their axis: relative, else absolute
        bool spread = false;           // a spread partner takes the main pane
        int32_t priceScale = 0;        // 0 numeric, 1 percent, 2 logarithmic
        bool inverted = false;         // the main pane's axis inverted
        bool subChartsInverted = false;  // the sub-panes follow the inversion
    };
    virtual AnalysisState GetAnalysisState() const { return AnalysisState(); }
    // The overlays' axis: 0 relative, 1 absolute.
    virtual void SetOverlayAxis(int32_t tag) {}
    // The price axis's scale: 0 numeric, 1 percent, 2 logarithmic.
    virtual void SetPriceScale(int32_t tag) {}
    // The sub-panes' inversion on or off (a setting of every chart).
    virtual void ToggleSubChartInversion() {}
    // "区间统计", "指标参数" and "参考线".
    virtual void ShowIntervalStatistics() {}
    virtual void EditIndicatorParameters() {}
    virtual void EditReferenceLines() {}

protected:
    ~KLineChartPort() = default;
};
