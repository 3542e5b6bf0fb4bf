// Date and time picker ("SysDateTimePick32") and month calendar
// ("SysMonthCal32") over Qt's date-time edit and calendar. Values travel as
// SYSTEMTIME; a change made by the user goes to the parent as WM_NOTIFY
// (DTN_DATETIMECHANGE with NMDATETIMECHANGE, MCN_SELCHANGE with
// NMSELCHANGE). Changes made by messages send no notice.
#pragma once
#include "platform/windows/controls.h"
#include "platform/windows/notify.h"
#include "platform/windows/winmsg.h"

constexpr const char* WC_DATETIMEPICK = "SysDateTimePick32";
constexpr const char* WC_MONTHCAL = "SysMonthCal32";
// Registers both classes (once; the class library calls it).
void RegisterDateTimeControls();

// Picker styles: the short date is "yyyy-MM-dd", the long one year, month and day
// with their Chinese marks,
// the time "H:mm:ss". Without DTS_UPDOWN a date drops down a calendar.
constexpr DWORD DTS_SHORTDATEFORMAT = 0x0000;
constexpr DWORD DTS_UPDOWN = 0x0001;
constexpr DWORD DTS_LONGDATEFORMAT = 0x0004;
constexpr DWORD DTS_TIMEFORMAT = 0x0009;

constexpr UINT DTM_GETSYSTEMTIME = 0x1001;  // lParam SYSTEMTIME*; GDT_VALID
constexpr UINT DTM_SETSYSTEMTIME = 0x1002;  // wParam GDT_VALID, lParam SYSTEMTIME*; TRUE when valid
constexpr UINT DTM_SETRANGE = 0x1004;       // wParam GDTR_ bits, lParam SYSTEMTIME[2]
constexpr WPARAM GDT_VALID = 0;
constexpr WPARAM GDTR_MIN = 1;
constexpr WPARAM GDTR_MAX = 2;
constexpr UINT DTN_DATETIMECHANGE = UINT(-759);
struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    DWORD dwFlags;
    SYSTEMTIME st;
};

constexpr UINT MCM_GETCURSEL = 0x1001;      // lParam SYSTEMTIME*; TRUE
constexpr UINT MCM_SETCURSEL = 0x1002;      // lParam SYSTEMTIME*; TRUE when valid
constexpr UINT MCM_GETMINREQRECT = 0x1009;  // lParam RECT*: the smallest size showing a whole month
constexpr UINT MCM_SETTODAY = 0x100A;
constexpr UINT MCN_SELCHANGE = UINT(-749);
struct NMSELCHANGE {
    NMHDR nmhdr;
    SYSTEMTIME stSelStart;
    SYSTEMTIME stSelEnd;
};
