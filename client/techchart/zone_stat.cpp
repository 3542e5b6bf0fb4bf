/*
 * Reports price, volume and turnover figures for a range of chart bars and lets the user move
 * either end a bar at a time. RunZoneStatDlg builds the dialog over the chart's own arrays and
 * shows it modally; the constructor ends in Recalculate, which finds the two end bars and hands
 * over to ShowFigures. Start and end enter Recalculate in reference time and leave it in market
 * time, so the arrow handlers turn both back before calling it again. The bars are found by
 * looking up a time and stepping it by a day or a minute until one matches.
 */
#include "zone_stat.h"

#include "formula/formula_helpers.h"
#include "foundation/packed_time_steps.h"
#include "marketdata/date_time.h"
#include "marketdata/market_data.h"
#include "marketdata/refer_mgr.h"
#include "marketdata/stock_lookup.h"
#include "tech_form.h"
#include "uitoolkit/xpflat.h"
#include "views/view_helpers.h"
#include "views/view_host.h"
#include "vcl/make_control.h"

#include <algorithm>
#include <cstdio>

namespace {

TZoneStatDlg* g_ZoneStatDlg = nullptr;

constexpr int kRowTop = 10, kRowStep = 22, kEditLeft = 84, kEditWidth = 130;

bool ValidMinuteTime(PACKTIME t)
{
    const int32_t y = int32_t(PackTimeYear(t)), m = int32_t(PackTimeMonth(t)), d = int32_t(PackTimeDay(t));
    return m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m) && PackTimeHour(t) < 24 && PackTimeMinute(t) < 60;
}

// The day step changes t itself, and the date fields are read from it afterwards: 23:59 on 31
// December becomes 00:00 on 1 January.
PACKTIME NextMinute(PACKTIME t)
{
    uint32_t hour = PackTimeHour(t), minute = PackTimeMinute(t) + 1;
    if (minute == 60) {
        minute = 0;
        if (++hour == 24) {
            hour = 0;
            PackedTimeNextDay(&t);
        }
    }
    return MakePackTime(PackTimeYear(t), PackTimeMonth(t), PackTimeDay(t), hour, minute);
}

PACKTIME PrevMinute(PACKTIME t)
{
    // Hour and minute are signed so that 0 - 1 gives -1 and borrows; as unsigned they would wrap
    // to a huge number. 00:00 becomes 23:59 of the day before.
    int32_t hour = int32_t(PackTimeHour(t)), minute = int32_t(PackTimeMinute(t)) - 1;
    if (minute < 0) {
        minute = 59;
        if (--hour < 0) {
            hour = 23;
            PackedTimePrevDay(&t);
        }
    }
    return MakePackTime(PackTimeYear(t), PackTimeMonth(t), PackTimeDay(t), uint32_t(hour), uint32_t(minute));
}

void FormatTime(char* text, size_t size, PACKTIME t, bool minutes)
{
    if (minutes)
        std::snprintf(text, size, "%04u-%02u-%02u %02u:%02u", PackTimeYear(t), PackTimeMonth(t), PackTimeDay(t),
                      PackTimeHour(t), PackTimeMinute(t));
    else
        std::snprintf(text, size, "%04u-%02u-%02u", PackTimeYear(t), PackTimeMonth(t), PackTimeDay(t));
}

}  // namespace

TZoneStatDlg* TZoneStatDlg::Current() { return g_ZoneStatDlg; }

// Keeps the pointers to the chart's axis, bars and count without copying what they point to, so
// that data must outlive the dialog. The controls have to exist before the closing Recalculate,
// which writes to them.
TZoneStatDlg::TZoneStatDlg(TComponent* owner, HWND chartWindow, const STKPTR& instrument, int32_t kind,
                           const PACKTIME* axis, const BARDATA* records, PACKTIME start, PACKTIME end,
                           const uint32_t* count)
    : TForm(owner), chart(chartWindow), stock(instrument), agentKind(kind), startTime(start), endTime(end),
      startBar(-1), endBar(-1), foundStart(0), foundEnd(0), timeAxis(axis), bars(records), barCount(count)
{
    Name = "ZoneStatDlg";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    Font->Name = "宋体";
    Font->Height = -12;
    ClientWidth = 308;
    ClientHeight = 308;
    auto label = [this](const char* name, int row, const char* caption) {
        TLabel* l = MakeControl<TLabel>(this, name, 16, kRowTop + row * kRowStep + 3, 64, 14, caption);
        l->AutoSize = false;
        return l;
    };
    Label1 = label("Label1", 0, "起始时间");
    Label2 = label("Label2", 1, "结束时间");
    XPEdit1 = MakeControl<TXPEdit>(this, "XPEdit1", kEditLeft, kRowTop, kEditWidth, 20);
    XPEdit2 = MakeControl<TXPEdit>(this, "XPEdit2", kEditLeft, kRowTop + kRowStep, kEditWidth, 20);
    XPEdit1->ReadOnly = true;
    XPEdit2->ReadOnly = true;
    auto upDown = [this](const char* name, int row) {
        TUpDown* u = MakeControl<TUpDown>(this, name, kEditLeft + kEditWidth, kRowTop + row * kRowStep, 16, 20);
        u->Min = -1;
        u->Max = 1;
        u->Position = 0;
        u->Wrap = false;
        return u;
    };
    XPUpDown1 = upDown("XPUpDown1", 0);
    XPUpDown2 = upDown("XPUpDown2", 1);
    // Rows 3 to 12: label, then its edit.
    static const char* const kLabels[10][2] = {{"Label3", "期初价"}, {"Label5", "最高价"},  {"Label4", "最低价"},
                                               {"Label6", "期末价"}, {"Label7", "成交量"},  {"Label8", "成交额"},
                                               {"Label9", "加权均价"}, {"Label10", "区间涨幅"}, {"Label11", "区间振幅"},
                                               {"Label12", "区间换手"}};
    TLabel* rowLabels[10];
    for (int i = 0; i < 10; ++i) {
        // The two time rows come first, so figure i sits in row i + 2: for i = 0 the edit is at 10
        // + 2 * 22 = 54 pixels and is named XPPriceEdit1.
        rowLabels[i] = label(kLabels[i][0], i + 2, kLabels[i][1]);
        char name[24];
        std::snprintf(name, sizeof name, "XPPriceEdit%d", i + 1);
        XPPriceEdits[i] = MakeControl<TXPPriceEdit>(this, name, kEditLeft, kRowTop + (i + 2) * kRowStep, kEditWidth, 20);
        XPPriceEdits[i]->ReadOnly = true;
    }
    Label3 = rowLabels[0];
    Label5 = rowLabels[1];
    Label4 = rowLabels[2];
    Label6 = rowLabels[3];
    Label7 = rowLabels[4];
    Label8 = rowLabels[5];
    Label9 = rowLabels[6];
    Label10 = rowLabels[7];
    Label11 = rowLabels[8];
    Label12 = rowLabels[9];
    Label13 = MakeControl<TLabel>(this, "Label13", kEditLeft + kEditWidth + 10, kRowTop + 6 * kRowStep + 3, 70, 14,
                                  "分析周期");
    Label14 = MakeControl<TLabel>(this, "Label14", kEditLeft + kEditWidth + 10, kRowTop + 7 * kRowStep + 3, 70, 14,
                                  "共0个");
    Label13->AutoSize = false;
    Label14->AutoSize = false;
    Button1 = MakeControl<TButton>(this, "Button1", 116, 272, 75, 25, "关闭");
    Button1->Cancel = true;
    Button1->ModalResult = mrCancel;

    // The arrows step the range; the control itself stays at 0.
    XPUpDown1->OnClick = [this](TObject* s, TUDBtnType b) {
        // Both handlers set allow to false at once, whether or not the range moves, so the
        // position returns to 0 after a click.
        bool allow = true;
        XPUpDown1ChangingEx(s, allow, XPUpDown1->Position, b);
        if (!allow) XPUpDown1->Position = 0;
    };
    XPUpDown2->OnClick = [this](TObject* s, TUDBtnType b) {
        bool allow = true;
        XPUpDown2ChangingEx(s, allow, XPUpDown2->Position, b);
        if (!allow) XPUpDown2->Position = 0;
    };

    const STKINFO* info = GetStockInfo(stock);
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s 区间统计", info ? info->name : "");
    Caption = caption;
    const TMarketData* market = StockMarket(stock);
    const bool finance = market && market->finance;
    Label12->Visible = finance;
    XPPriceEdits[9]->Visible = finance;
    if (!g_ZoneStatDlg) g_ZoneStatDlg = this;
    Recalculate();
}

TZoneStatDlg::~TZoneStatDlg()
{
    if (g_ZoneStatDlg == this) g_ZoneStatDlg = nullptr;
}

PACKTIME TZoneStatDlg::ToRefer(PACKTIME t) const { return ReferMgr ? ReferMgr->MarketTimeToRefer(stock.market, t) : t; }

// Not a plain reverse of ToRefer: after the zone conversion the night hours are folded with the
// market's Friday limit, or with 0 when the market is unknown. Without ReferMgr the folding still
// happens.
PACKTIME TZoneStatDlg::ToMarket(PACKTIME t) const
{
    DATETIME d;
    d.FromPackTime(t);
    if (ReferMgr) d = ReferMgr->ReferDateTimeToMarket(stock.market, d);
    const TMarketData* market = StockMarket(stock);
    d = DATETIME::FoldNightHour(d, market ? market->GetFridayNightLimit() : 0);
    return d.ToPackTime();
}

PACKTIME TZoneStatDlg::ReferTime(int32_t bar) const
{
    // The chart offers the statistics only without overlays, where its time
    // axis is its bars' times.
    return ToRefer(timeAxis ? timeAxis[bar] : bars[bar].time);
}

// Expects startTime and endTime in reference time, prints them, then overwrites them with market
// time, in which the bars are looked up. A second call without ToRefer in between would convert
// them twice.
void TZoneStatDlg::Recalculate()
{
    char text[64];
    // Kinds below 7 are shown and searched by the minute, the others by the day; the tests against
    // 6 below draw the same line.
    const bool minutes = agentKind < 7;
    FormatTime(text, sizeof text, startTime, minutes);
    XPEdit1->Text = text;
    FormatTime(text, sizeof text, endTime, minutes);
    XPEdit2->Text = text;
    startTime = ToMarket(startTime);
    endTime = ToMarket(endTime);
    const uint32_t count = bars && barCount ? *barCount : 0;

    // Forward from the start to the first bar; a time that cannot step (not
    // a valid date or minute) ends the search.
    PACKTIME t = startTime;
    startBar = FindBarByTime(bars, count, t);
    // With a start of 09:00 and a first bar at 09:03 this takes three steps. The time is stepped
    // before it is looked up, so endTime itself is still tried; if that fails too, startBar stays
    // negative.
    while (startBar < 0 && t < endTime) {
        const PACKTIME before = t;
        if (agentKind > 6)
            PackedTimeNextDay(&t);
        else if (ValidMinuteTime(t))
            t = NextMinute(t);
        // An invalid minute time is left unstepped, and without this exit the loop would never
        // end.
        if (t == before) break;
        startBar = FindBarByTime(bars, count, t);
    }
    foundStart = t;
    // Back from the end to the last bar.
    t = endTime;
    endBar = FindBarByTime(bars, count, t);
    // Runs down to startTime itself, so a range that holds a single bar finds it from both sides
    // and gives startBar equal to endBar.
    while (endBar < 0 && startTime < t) {
        const PACKTIME before = t;
        if (agentKind > 6)
            PackedTimePrevDay(&t);
        else if (ValidMinuteTime(t))
            t = PrevMinute(t);
        if (t == before) break;
        endBar = FindBarByTime(bars, count, t);
    }
    foundEnd = t;
    ShowFigures();
}

void TZoneStatDlg::ShowFigures()
{
    char text[64];
    // Either end without a bar, or a start after the end: no range.
    if (startBar < 0 || endBar < 0 || startBar > endBar) {
        std::snprintf(text, sizeof text, "共%u个", 0u);
        Label14->Caption = text;
        for (TXPPriceEdit* e : XPPriceEdits) e->Text = "";
        return;
    }
    // The chart keeps its own copies of the two times.
    if (chart) PostMessageA(chart, WM_KLINE_SHOW_INTERVAL, WPARAM(foundStart), LPARAM(foundEnd));
    const int32_t s = startBar, e = endBar;
    const STKINFO* info = GetStockInfo(stock);
    const TMarketData* market = StockMarket(stock);
    const uint8_t kind = market ? market->info.kind : 0;
    const double divisor = info && info->priceDivisor ? double(info->priceDivisor) : 1.0;
    // The clamp keeps the count to one digit; 2 decimals build the format %.2f.
    const int decimals = info ? std::clamp<int>(info->serverByte, 0, 9) : 2;
    char priceFormat[16];
    std::snprintf(priceFormat, sizeof priceFormat, "%%.%df", decimals);
    auto price = [&](TXPPriceEdit* edit, double value) {
        std::snprintf(text, sizeof text, priceFormat, value);
        edit->Text = text;
    };

    // Change and amplitude are measured against the first bar's settlement for kinds 1 and 5 with
    // agentKind 7, when there is one, and otherwise against its close. Measured from its own
    // close, a range of one bar shows a change of +0.00%.
    const double base = (kind == 1 || kind == 5) && agentKind == 7 && bars[s].settlement != 0
                            ? double(bars[s].settlement)
                            : double(bars[s].close);
    std::snprintf(text, sizeof text, "共%u个", unsigned(e - s + 1));
    Label14->Caption = text;
    int32_t high = bars[s].high, low = bars[s].low;
    double volume = 0, amount = 0, weighted = 0;
    for (int32_t i = s; i <= e; ++i) {
        high = std::max(high, bars[i].high);
        low = std::min(low, bars[i].low);
        volume += bars[i].volume;
        amount += double(bars[i].amount);
        // The divisor is applied here already, so the average below needs none. Closes of 1000 and
        // 1100 with divisor 100 and volumes 1 and 3 sum to 10 + 33 = 43, and 43 / 4 = 10.75.
        weighted += double(bars[i].close) / divisor * bars[i].volume;
    }
    price(XPPriceEdits[0], bars[s].open / divisor);
    price(XPPriceEdits[1], high / divisor);
    price(XPPriceEdits[2], low / divisor);
    price(XPPriceEdits[3], bars[e].close / divisor);

    if (kind == 2) {
        XPPriceEdits[4]->Text = "";
    } else {
        std::snprintf(text, sizeof text, "%.0f", volume);
        XPPriceEdits[4]->Text = text;
    }
    if (kind == 1 || kind == 4) {
        Label8->Caption = "仓差";
        // Both figures become double before the subtraction, so a fall in open interest comes out
        // negative.
        std::snprintf(text, sizeof text, "%.0f", double(bars[e].openInterest) - double(bars[s].openInterest));
        XPPriceEdits[5]->Text = text;
    } else if (kind == 2) {
        XPPriceEdits[5]->Text = "";
    } else {
        // The largest unit is tested first: 123456789 is below 1e12, meets 1e8 and prints 1.23亿.
        // Kind 5 prints the whole number without a unit.
        if (kind == 5)
            std::snprintf(text, sizeof text, "%.0f", amount);
        else if (amount >= 1e12)
            std::snprintf(text, sizeof text, "%.2f万亿", amount * 1e-12);
        else if (amount >= 1e8)
            std::snprintf(text, sizeof text, "%.2f亿", amount * 1e-8);
        else if (amount >= 1e4)
            std::snprintf(text, sizeof text, "%.2f万", amount * 1e-4);
        else
            std::snprintf(text, sizeof text, "%8.2f", amount);
        XPPriceEdits[5]->Text = text;
    }
    if (kind == 2 || volume == 0)
        XPPriceEdits[6]->Text = "";
    else
        price(XPPriceEdits[6], weighted / volume);
    // Base and close are both raw stored prices, so the divisor cancels out: 1000 to 1050 is
    // +5.00%. A base of 0 shows zero in place of a division.
    std::snprintf(text, sizeof text, "%+.2f%%", base != 0 ? (bars[e].close - base) * 100 / base : 0.0);
    XPPriceEdits[7]->Text = text;
    std::snprintf(text, sizeof text, "%.2f%%", base != 0 ? double(high - low) * 100 / base : 0.0);
    XPPriceEdits[8]->Text = text;
    if (market && market->finance && info && info->index < market->stockCount) {
        const float shares = market->finance[info->index].circulatingShares;
        if (shares != 0) {
            std::snprintf(text, sizeof text, "%.2f%%", volume / shares);
            XPPriceEdits[9]->Text = text;
        }
    }
}

void TZoneStatDlg::XPUpDown1ChangingEx(TObject*, bool& allowChange, int, TUDBtnType direction)
{
    allowChange = false;
    if (direction == btNext) {
        // The start stops one bar short of the end: with start 5 and end 7 it can move to 6 and no
        // further.
        if (startBar + 1 >= endBar) return;
        ++startBar;
    } else {
        if (startBar <= 0) return;
        --startBar;
    }
    startTime = ReferTime(startBar);
    // The untouched end is still in market time from the last Recalculate and has to go back as
    // well, or it would be converted twice.
    endTime = ToRefer(endTime);
    Recalculate();
}

void TZoneStatDlg::XPUpDown2ChangingEx(TObject*, bool& allowChange, int, TUDBtnType direction)
{
    allowChange = false;
    // Widened and signed, so that an endBar of -1 compares as a negative number and not as a huge
    // unsigned one.
    const int64_t count = barCount ? int64_t(*barCount) : 0;
    if (direction == btNext) {
        if (int64_t(endBar) + 1 >= count) return;
        ++endBar;
    } else {
        if (startBar >= endBar - 1) return;
        --endBar;
    }
    endTime = ReferTime(endBar);
    startTime = ToRefer(startTime);
    Recalculate();
}

bool RunZoneStatDlg(TTechForm* chart, PACKTIME start, PACKTIME end)
{
    if (!chart || TZoneStatDlg::Current() || chart->barCount == 0 || !chart->bars) return false;
    uint8_t kind = 0;
    uint32_t param = 0;
    PeriodToAgentKind(chart->attr.period, chart->attr.periodParam, &kind, &param);
    auto* dlg = new TZoneStatDlg(chart, chart->Handle, chart->attr.stock, kind, chart->timeAxis, chart->bars, start,
                                 end, &chart->barCount);
    ViewHost* host = GetViewHost();
    if (host) host->SetModalDialogFlags(true);
    dlg->ShowModal();
    if (host) host->SetModalDialogFlags(false);
    delete dlg;
    // Cleared once the dialog is gone and before the redraw, so the new picture carries no range
    // marks.
    chart->zoneStart = chart->zoneEnd = nullptr;
    chart->RenderChart();
    chart->PresentChart(true);
    return true;
}

void TTechForm::NZoneStatClick(TObject*)
{
    if (TZoneStatDlg::Current() || barCount == 0 || timeAxisCount == 0) return;
    // An empty axis was turned away above, since clamp needs its upper limit to be no less than
    // the lower. The range runs from the first visible bar to the end of the axis, whether that
    // end is in view or not.
    const int32_t first = std::clamp<int32_t>(GetFirstVisibleBar(), 0, int32_t(timeAxisCount) - 1);
    auto refer = [this](PACKTIME t) { return ReferMgr ? ReferMgr->MarketTimeToRefer(attr.stock.market, t) : t; };
    RunZoneStatDlg(this, refer(timeAxis[first]), refer(timeAxis[timeAxisCount - 1]));
}
