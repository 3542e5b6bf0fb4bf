/*
 * Shows the alerts that have fired and lets the user jump from one to its trend chart, stop the
 * sounds or open the settings. RefreshList rebuilds the grid from the engine's alerts and records
 * each row's instrument in rowStocks, which the chart button reads back by row number.
 * ShowAlarmWindow makes the single window or refreshes it, and closing only hides it, so the
 * AlarmWindow pointer stays usable. The window reads the alerts and never changes them.
 */
#include "alerts/alarm_win.h"

#include "alerts/alarm.h"
#include "foundation/modal_flags.h"
#include "foundation/stkinfo.h"
#include "marketdata/blocks.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "marketdata/stock_lookup.h"
#include "uitoolkit/xpbutton.h"
#include "vcl/make_control.h"
#include "vcl/vcl.h"
#include "views/multi_view_child.h"
#include "views/multi_view_main.h"
#include "views/trend_chart_port.h"
#include "views/view_defaults.h"
#include "views/view_helpers.h"
#include "views/view_host.h"

#include <cstdio>
#include <cstring>
#include <string>

TAlarmWin* AlarmWindow = nullptr;

const char* AlarmReason(uint32_t flags)
{
    // Ordered from the lowest bit up, because the first match wins: flags 0x21 give the
    // upper-price text, not the volume one.
    static const struct {
        uint32_t bit;
        const char* text;
    } reasons[] = {{ALARM_UP, "超过价格上限"},
                   {ALARM_LOW, "低于价格下限"},
                   {ALARM_CURVOL, "高出单笔上限"},
                   {ALARM_VOL, "成交量上限"},
                   {ALARM_AMOUNT, "金额/持仓上限"}};
    for (const auto& r : reasons)
        if (flags & r.bit) return r.text;
    return "";
}

TAlarmWin::TAlarmWin() : TForm(nullptr)
{
    Name = "AlarmWin";
    Caption = "预警系统";
    FormStyle = fsStayOnTop;
    Position = poScreenCenter;
    BorderStyle = bsSingle;
    BorderIcons = TBorderIcons{biSystemMenu};
    Panel1 = MakeControl<TPanel>(this, "Panel1", 0, 0, 100, 70);
    Panel1->Align = alBottom;
    Panel1->BevelOuter = bvNone;
    AlarmGrid = MakeControl<TStringGrid>(this, "AlarmGrid", 0, 0, 100, 100);
    AlarmGrid->Align = alClient;
    AlarmGrid->ColCount = 4;
    AlarmGrid->RowCount = 2;
    AlarmGrid->FixedRows = 1;
    AlarmGrid->FixedCols = 0;
    TGridOptions options = AlarmGrid->Options;
    options << goColSizing;
    AlarmGrid->Options = options;
    Label1 = MakeControl<TLabel>(Panel1, "Label1", 8, 4, 100, 30,
                                 "提示: 已经报警过的项目，不会继续报警。          除非再次对其进行设置。");
    Label1->WordWrap = true;
    XPButton4 = MakeControl<TXPButton>(Panel1, "XPButton4", 8, 38, 70, 24, "中止声音");
    XPButton1 = MakeControl<TXPButton>(Panel1, "XPButton1", 84, 38, 70, 24, "查看走势");
    XPButton2 = MakeControl<TXPButton>(Panel1, "XPButton2", 160, 38, 70, 24, "设置");
    XPButton3 = MakeControl<TXPButton>(Panel1, "XPButton3", 236, 38, 70, 24, "关闭");
    XPButton1->OnClick = Handler(this, &TAlarmWin::XPButton1Click);
    XPButton2->OnClick = Handler(this, &TAlarmWin::XPButton2Click);
    XPButton3->OnClick = Handler(this, &TAlarmWin::XPButton3Click);
    XPButton4->OnClick = Handler(this, &TAlarmWin::XPButton4Click);
    OnActivate = Handler(this, &TAlarmWin::FormActivate);
    // Hiding instead of freeing keeps AlarmWindow valid for the next quote that fires and the next
    // ShowAlarmWindow.
    OnClose = [](TObject*, TCloseAction& action) { action = caHide; };

    const char* heads[4] = {"商品名称", "报警时间", "当前价格", "报警原因"};
    for (int c = 0; c < 4; ++c) AlarmGrid->Cells[c][0] = heads[c];
    // Column widths from sample texts in the grid's font.
    TBitmap measure;
    measure.Canvas->Font->Assign(*AlarmGrid->Font);
    const int w0 = measure.Canvas->TextWidth("商品代码");
    const int w1 = measure.Canvas->TextWidth("0000-00-00 00:00");
    const int w2 = measure.Canvas->TextWidth("00000.00");
    const int w3 = measure.Canvas->TextWidth("超过价格上限");
    AlarmGrid->ColWidths[0] = w0 + 10;
    AlarmGrid->ColWidths[1] = w1 + 30;
    AlarmGrid->ColWidths[2] = w2 + 20;
    AlarmGrid->ColWidths[3] = w3 + 10;
    AlarmGrid->DefaultRowHeight = measure.Canvas->TextHeight("商") + 4;
    Width = w0 + w1 + w2 + w3 + 100;
    ClientHeight = 240;
    // Has to follow the width set above, since the bottom-aligned panel takes its width from the
    // form.
    Label1->Width = Panel1->Width - 16;
    RefreshList();
}

void TAlarmWin::RefreshList()
{
    AlarmGrid->RowCount = 1;
    rowStocks.clear();
    if (Alarm)
        for (auto it = Alarm->alerts.rbegin(); it != Alarm->alerts.rend(); ++it)
            if (it->flags) AddRow(*it, AlarmReason(it->flags));
    if (rowStocks.empty()) {
        // Keeps one blank row below the heading. rowStocks stays empty, so a click on the chart
        // button with this row selected is turned away.
        AlarmGrid->RowCount = 2;
        for (int c = 0; c < 4; ++c) AlarmGrid->Cells[c][1] = "";
    }
    // A VCL grid lowers FixedRows when its row count shrinks to the fixed rows, as it did at the
    // start, so the heading is fixed again once a data row exists.
    AlarmGrid->FixedRows = 1;
    AlarmGrid->Invalidate();
}

void TAlarmWin::AddRow(const AlarmData& alert, const char* reason)
{
    const int row = AlarmGrid->RowCount;
    AlarmGrid->RowCount = row + 1;
    const STKINFO* info = GetStockInfo(alert.stock);
    AlarmGrid->Cells[0][row] = info ? std::string(info->name, strnlen(info->name, sizeof info->name)).c_str() : "";
    char text[64];
    // The time holds SYSTEMTIME's words: year, month, day of week, day, hour, minute. Index 2, the
    // day of week, is therefore skipped.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", alert.time[0], alert.time[1], alert.time[3],
                  alert.time[4], alert.time[5]);
    AlarmGrid->Cells[1][row] = text;
    text[0] = 0;
    const TMarketData* market = GetMarket(alert.stock.market);
    // The index is checked against the market's count before reals is read; if a check fails, the
    // price cell stays empty.
    if (info && market && market->reals && alert.stock.index < market->stockCount) {
        const uint32_t divisor = info->priceDivisor ? info->priceDivisor : 1;
        std::snprintf(text, sizeof text, "%.*f", PriceDecimals(divisor),
                      double(market->reals[alert.stock.index].last) / double(divisor));
    }
    AlarmGrid->Cells[2][row] = text;
    AlarmGrid->Cells[3][row] = reason;
    // Keeps grid row r matched with rowStocks[r - 1], the heading being row 0.
    rowStocks.push_back(alert.stock);
}

void TAlarmWin::XPButton1Click(TObject*)
{
    const int row = AlarmGrid->Row;
    if (row < 1 || row > int(rowStocks.size()) || ModalDialogOpen) return;
    ViewHost* host = GetViewHost();
    const STKPTR stock = rowStocks[size_t(row - 1)];
    if (!GetStockInfo(stock)) return;
    VIEW_ATTR_15 attr;
    InitViewAttr(VIEW_KIND_TREND, &attr);
    attr.stock = stock;
    attr.blockId = GetBlockIdOfStock(stock);
    TMultiViewMain* page = host ? host->ViewArea() : nullptr;
    if (page) {
        const bool tickFirst = host->TickChartFirst();
        page->ShowStockInLinkedViews(&attr, page->maximised != nullptr);
        if (TMultiViewChild* view = page->FindView(VIEW_KIND_TREND, false)) {
            view->Activate();
            // When another view is maximised, the trend view is put in its place by a posted
            // message, handled after this click returns.
            if (page->maximised && page->maximised != view)
                PostMessageA(page->GetHandle(), WM_VIEW_MAXIMISE, 0, reinterpret_cast<LPARAM>(view));
            auto* trend = dynamic_cast<TrendChartPort*>(view);
            // N16Click is called only if the chart's mode differs from the host's preference.
            if (trend && trend->IsTickMode() != tickFirst) trend->N16Click(nullptr);
        } else if (page->current && page->current->pageNode) {
            // With no trend view on the page, the current view's node is given one for this
            // instrument.
            TMultiViewChild* fresh = page->ChangeView(page->current->pageNode, &attr, true, 1, true);
            auto* trend = dynamic_cast<TrendChartPort*>(fresh);
            if (trend && !tickFirst && trend->IsTickMode()) trend->N16Click(nullptr);
        }
    }
    Hide();
}

void TAlarmWin::XPButton2Click(TObject*)
{
    Hide();
    if (ViewHost* host = GetViewHost()) host->OpenAlertSettings();
}

void TAlarmWin::XPButton3Click(TObject*) { Hide(); }

void TAlarmWin::XPButton4Click(TObject*)
{
    if (Alarm) Alarm->SilenceSounds();
}

// The state is taken only on activation, so XPButton1Click tests the flag again.
void TAlarmWin::FormActivate(TObject*) { XPButton1->Enabled = !ModalDialogOpen; }

void ShowAlarmWindow()
{
    if (AlarmWindow)
        AlarmWindow->RefreshList();
    else
        AlarmWindow = new TAlarmWin();
    // A new window has already filled its grid in the constructor, so both branches arrive here
    // with current rows.
    AlarmWindow->Show();
}
