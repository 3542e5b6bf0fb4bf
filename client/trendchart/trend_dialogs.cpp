/*
 * Lets the user pick one day in a modal form that is built in code and laid out only when shown.
 * The constructor creates the controls, the show event measures the calendar and arranges the form
 * around it, and AskHistoryDate reads the day back after OK. On any other answer the caller's date
 * stays untouched.
 */
#include "trend_dialogs.h"

#include "platform/windows/window.h"
#include "vcl/make_control.h"

TDatePickerDlg::TDatePickerDlg(TComponent* owner) : TForm(owner)
{
    Name = "DatePickerDlg";
    Caption = "选择日期";
    BorderStyle = bsDialog;
    Position = poScreenCenter;
    Font->Name = "Tahoma";
    Font->Height = -11;
    MonthCalendar1 = MakeControl<TMonthCalendar>(this, "MonthCalendar1", 0, 0, 191, 154);
    MonthCalendar1->Align = alTop;
    MonthCalendar1->AutoSize = true;
    Button1 = MakeControl<TXPButton>(this, "Button1", 0, 0, 75, 25, "确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button2 = MakeControl<TXPButton>(this, "Button2", 0, 0, 75, 25, "取消");
    Button2->ModalResult = mrCancel;
    OnShow = [this](TObject* s) { FormShow(s); };
}

void TDatePickerDlg::FormShow(TObject*) { FitToCalendar(); }

void TDatePickerDlg::FitToCalendar()
{
    const int b = GetSystemMetrics(SM_CXBORDER);
    const int c = GetSystemMetrics(SM_CYCAPTION);
    const int calendarWidth = MonthCalendar1->Width, calendarHeight = MonthCalendar1->Height;
    Width = calendarWidth + 2 * b + 4;
    Height = calendarHeight + Button1->Height + b + c + 18;
    Button1->Top = calendarHeight + 7;
    Button2->Top = calendarHeight + 7;
    // Both buttons are placed from the form's right edge, so Width must be set before. With two
    // buttons 75 wide they start at Width - 167 and Width - 87, which leaves 5 pixels between
    // them.
    Button1->Left = Width - Button2->Width - Button1->Width - 17;
    Button2->Left = Width - Button2->Width - 12;
    MonthCalendar1->Date = Date();
}

bool AskHistoryDate(TComponent* owner, DATETIME& chosen)
{
    TDatePickerDlg dialog(owner);
    if (dialog.ShowModal() != mrOk) return false;
    unsigned short y = 0, m = 0, d = 0;
    const TDateTime date = dialog.MonthCalendar1->Date;
    if (!date.DecodeDate(&y, &m, &d)) return false;
    chosen.SetDate(y, m, d);
    return true;
}
