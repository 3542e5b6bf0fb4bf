// The date picker of the minute chart's history recall ("选择日期"): a month
// calendar that opens on today, the form sized around it.
#pragma once
#include "marketdata/date_time.h"
#include "uitoolkit/xpbutton.h"
#include "vcl/comctrls_ext.h"
#include "vcl/vcl.h"

class TDatePickerDlg : public TForm {
public:
    explicit TDatePickerDlg(TComponent* owner);

    TMonthCalendar* MonthCalendar1;
    TXPButton* Button1;
    TXPButton* Button2;

    void FormShow(TObject* sender);
    // Sizes the form and places the buttons around the calendar, which
    // then shows today.
    void FitToCalendar();
};

// Shows the picker modal over the owner; true on OK with the chosen day
// (time of day zero).
bool AskHistoryDate(TComponent* owner, DATETIME& chosen);
