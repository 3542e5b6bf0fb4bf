/*
 * Builds and runs the form that sets the range of the price-volume statistics. The constructor
 * creates the controls and puts default times into them, then the caller runs Fill, ShowModal and,
 * after OK, Read. Editing a time control selects the radio button it belongs to, and the minutes
 * box gets that behaviour only on show so that Fill does not trigger it. OKClick checks the input
 * and closes the form only if it passes. Times are shown as plain clock times; the caller works
 * out which of them lie after midnight.
 */
#include "price_volume_dialog.h"

#include "marketdata/market_data.h"
#include "marketdata/stock_lookup.h"
#include "platform/windows/msgbox.h"
#include "vcl/make_control.h"
#include "view_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Text without a leading number gives 0, and "12a" gives 12. A number too large for long becomes
// its largest value on Windows, so it still fails the limits in OKClick.
int32_t EditNumber(const TEdit* edit) { return int32_t(std::strtol(edit->Text.c_str(), nullptr, 10)); }

void SetNumber(TEdit* edit, TUpDown* upDown, int32_t value)
{
    // Position and text are both set so that the arrows go on from the number shown. Callers pass
    // values within the control's range.
    upDown->Position = value;
    edit->Text = AnsiString(std::to_string(value).c_str());
}

int32_t MinuteOfDay(const TDateTimePicker* picker)
{
    unsigned short h = 0, m = 0, s = 0, ms = 0;
    picker->GetTime().DecodeTime(&h, &m, &s, &ms);
    // Seconds are dropped: 14:30:59 gives 870.
    return int32_t(h) * 60 + int32_t(m);
}

// The market's trading date (a night hour folded into the next day) with
// the minute of the day as its time.
TDateTime DateAndMinute(const TDateTime& date, int32_t minute)
{
    // Wraps minutes counted past midnight back to a clock time: 1560 becomes 120, or 02:00. The
    // second remainder is for negative input, as % keeps the sign in C++: -10 becomes 1430.
    minute = ((minute % 1440) + 1440) % 1440;
    // The whole part of a TDateTime is the day and the fraction the time, so cutting off the
    // fraction removes any old time first.
    return TDateTime(double(int64_t(date.Val())) + double(EncodeTime(uint16_t(minute / 60), uint16_t(minute % 60), 0, 0)));
}

TDateTime MarketDate(const TMarketData* market)
{
    const DATETIME d = DATETIME::FoldNightHour(market->marketClock, market->GetFridayNightLimit());
    // Without a valid market clock a fixed date stands in; Read uses only the hour and minute, so
    // the day does not affect the result.
    if (!d.IsValid()) return EncodeDate(2014, 1, 1);
    return EncodeDate(uint16_t(d.year), uint16_t(d.month), uint16_t(d.day));
}

}  // namespace

TPriceVolumeSettingDialog::TPriceVolumeSettingDialog(TComponent* owner, const STKPTR& stock)
    : TForm(owner), stock(stock)
{
    Name = "PriceVolumeSettingDialog";
    Caption = "价量分布图设置";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    ClientWidth = 319;
    ClientHeight = 224;
    Font->Name = "Tahoma";
    Font->Height = -12;
    Frame = MakeControl<TGroupBox>(this, "Frame", 8, 8, 303, 150, " 统计范围 ");
    Label2 = MakeControl<TLabel>(this, "Label2", 20, 32, 60, 16, "数量:  ≥");
    VolumeLimit = MakeControl<TXPEdit>(this, "VolumeLimit", 84, 28, 80, 22);
    VolumeLimit->Text = "0";
    VolumeUpDown = MakeControl<TUpDown>(this, "VolumeUpDown", 164, 28, 16, 22);
    VolumeUpDown->Min = 0;
    // The arrows stop at the same limit that OKClick enforces for typed numbers.
    VolumeUpDown->Max = 32767;
    VolumeUpDown->Associate = VolumeLimit;
    Label3 = MakeControl<TLabel>(this, "Label3", 186, 32, 30, 16, "手");
    Label4 = MakeControl<TLabel>(this, "Label4", 20, 62, 40, 16, "时间:");
    All = MakeControl<TXPRadioButton>(this, "All", 64, 60, 80, 18, "全部");
    Near = MakeControl<TXPRadioButton>(this, "Near", 64, 88, 56, 18, "最近");
    TimeLimit = MakeControl<TXPEdit>(this, "TimeLimit", 124, 86, 60, 22);
    TimeLimit->Text = "0";
    TimeUpDown = MakeControl<TUpDown>(this, "TimeUpDown", 184, 86, 16, 22);
    TimeUpDown->Min = 0;
    TimeUpDown->Max = 1440;
    TimeUpDown->Associate = TimeLimit;
    Label5 = MakeControl<TLabel>(this, "Label5", 206, 90, 40, 16, "分钟");
    Range = MakeControl<TXPRadioButton>(this, "Range", 64, 118, 40, 18, "从");
    StartTime = MakeControl<TDateTimePicker>(this, "StartTime", 106, 116, 80, 22);
    StartTime->Kind = dtkTime;
    Label6 = MakeControl<TLabel>(this, "Label6", 192, 120, 20, 16, "到");
    EndTime = MakeControl<TDateTimePicker>(this, "EndTime", 214, 116, 80, 22);
    EndTime->Kind = dtkTime;
    Default = MakeControl<TXPCheckBox>(this, "Default", 16, 166, 160, 18, "保存为默认设置");
    OK = MakeControl<TXPButton>(this, "OK", 150, 192, 75, 24, "确定");
    OK->Default = true;
    // OK gets no ModalResult of its own, so the form stays open until OKClick accepts the input.
    // Cancel closes it directly.
    OK->OnClick = [this](TObject* s) { OKClick(s); };
    CANCEL = MakeControl<TXPButton>(this, "CANCEL", 234, 192, 75, 24, "取消");
    CANCEL->Cancel = true;
    CANCEL->ModalResult = mrCancel;
    OnShow = [this](TObject* s) { FormShow(s); };
    // Run before the pickers get their handlers, so that setting the default times cannot select
    // the range button.
    FormCreate(this);
    StartTime->OnChange = [this](TObject* s) { TimeChange(s); };
    EndTime->OnChange = [this](TObject* s) { TimeChange(s); };
}

void TPriceVolumeSettingDialog::FormCreate(TObject*)
{
    const STKINFO* info = GetStockInfo(stock);
    const TMarketData* market = StockMarket(stock);
    const MKTTYPE* type = market && info ? market->GetStockType(info) : nullptr;
    // The default span runs from the start of the first session to the end of the last; without a
    // known stock type it is 09:00 to 15:00.
    if (type && type->sessionCount > 0) {
        const TDateTime date = MarketDate(market);
        StartTime->DateTime = DateAndMinute(date, type->sessionStart[0]);
        EndTime->DateTime = DateAndMinute(date, type->sessionEnd[type->sessionCount - 1]);
    } else {
        const TDateTime date = EncodeDate(2014, 1, 1);
        StartTime->DateTime = DateAndMinute(date, 9 * 60);
        EndTime->DateTime = DateAndMinute(date, 15 * 60);
    }
    // The number offered when the chart's current range is not the last minutes; Fill replaces it
    // in mode 1.
    SetNumber(TimeLimit, TimeUpDown, 30);
}

void TPriceVolumeSettingDialog::FormShow(TObject*)
{
    // Attached this late because setting an edit's text in code also fires OnChange: the SetNumber
    // calls in FormCreate and Fill would select Near whatever the mode.
    TimeLimit->OnChange = [this](TObject* s) { TimeChange(s); };
}

void TPriceVolumeSettingDialog::TimeChange(TObject* sender)
{
    if (sender == TimeLimit)
        Near->Checked = true;
    else
        Range->Checked = true;
}

void TPriceVolumeSettingDialog::Fill(int32_t volumeLimit, int32_t mode, int32_t param1, int32_t param2)
{
    // Clamped because the values come from the chart and may lie outside the limits of the
    // controls.
    SetNumber(VolumeLimit, VolumeUpDown, std::clamp(volumeLimit, 0, 32767));
    if (mode == 1) {
        Near->Checked = true;
        SetNumber(TimeLimit, TimeUpDown, std::clamp(param1, 0, 1440));
    } else if (mode == 2) {
        const TMarketData* market = StockMarket(stock);
        const TDateTime date = market ? MarketDate(market) : EncodeDate(2014, 1, 1);
        // Minutes of 1440 and above are wrapped here, so the picker shows the clock time without
        // the day offset.
        StartTime->DateTime = DateAndMinute(date, param1);
        EndTime->DateTime = DateAndMinute(date, param2);
        Range->Checked = true;
    } else {
        All->Checked = true;
    }
}

void TPriceVolumeSettingDialog::Read(int32_t& volumeLimit, int32_t& mode, int32_t& minutes, int32_t& start,
                                     int32_t& end) const
{
    // All values are read whatever the mode, and the caller uses those that fit it. Start and end
    // lie between 0 and 1439.
    volumeLimit = EditNumber(VolumeLimit);
    minutes = EditNumber(TimeLimit);
    start = MinuteOfDay(StartTime);
    end = MinuteOfDay(EndTime);
    mode = All->Checked ? 0 : Near->Checked ? 1 : 2;
}

void TPriceVolumeSettingDialog::OKClick(TObject*)
{
    const STKINFO* info = GetStockInfo(stock);
    const TMarketData* market = StockMarket(stock);
    if (!info || !market) {
        ModalResult = mrCancel;
        return;
    }
    bool fine = true;
    const int32_t start = MinuteOfDay(StartTime), end = MinuteOfDay(EndTime);
    // An end before the start is accepted only across a night session, with the start not before
    // the opening and the end not after the close. With open 1260 and close 2340 (900 after the
    // remainder), 21:30 to 02:00 passes as 1290 and 120.
    if (Range->Checked && end < start &&
        (!market->HasNightSession() || start < market->info.open % 1440 || end > market->info.close % 1440)) {
        MessageBoxA(Handle, "起始时间应早于结束时间。  ", "提示", MB_OK | MB_ICONWARNING);
        fine = false;
    }
    if (EditNumber(VolumeLimit) > 32767) {
        MessageBoxA(Handle, "数量限制不能超过 32767。  ", "提示", MB_OK | MB_ICONWARNING);
        fine = false;
    }
    // The limit follows the trading minutes of this stock's type, so it can be tighter than the
    // 1440 the arrows allow.
    const int32_t perDay = market->GetMinutesPerDay(info->type);
    if (Near->Checked && EditNumber(TimeLimit) > perDay) {
        char text[64];
        std::snprintf(text, sizeof text, "分钟数不能超过 %d。  ", perDay);
        MessageBoxA(Handle, text, "提示", MB_OK | MB_ICONWARNING);
        fine = false;
    }
    // The checks do not stop at the first failure, so several messages can follow one another.
    // Without a ModalResult the form stays open for correction.
    if (fine) ModalResult = mrOk;
}
