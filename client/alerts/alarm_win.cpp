#include "alerts/alarm_win.h"

#include "alerts/alarm.h"
#include "foundation/stkinfo.h"
#include "marketdata/stock_lookup.h"
#include "vcl/stdctrls.h"

#include <string>

TAlarmWin::TAlarmWin() : TForm(nullptr)
{
    Caption = "预警";
    ClientWidth = 320;
    ClientHeight = 200;
    List = new TListBox(this);
    List->Parent = this;
    List->Align = alClient;
    RefreshList();
}

void TAlarmWin::RefreshList()
{
    List->Items->Clear();
    if (!Alarm) return;
    for (const ALARMREC& a : Alarm->alerts) {
        if (!a.triggered) continue;
        const STKINFO* info = GetStockInfo(a.stock);
        List->Items->Add(info ? AnsiString(std::string(info->code, strnlen(info->code, sizeof info->code)).c_str())
                              : AnsiString("?"));
    }
}
