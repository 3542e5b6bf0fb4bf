// Notices of common controls: WM_NOTIFY carries a record that begins with
// NMHDR (the sending window, its control id, the notice code) to the
// control's parent, which answers through the message result. Custom
// drawing (NM_CUSTOMDRAW) asks the parent at each drawing stage, with a
// device context to draw on, whether to draw by default, skip it or be asked
// again per item.
#pragma once
#include "platform/base/winhandles.h"
#include "platform/windows/winmsg.h"

constexpr UINT WM_NOTIFY = 0x004E;

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// Codes every common control may send (negative numbers as UINT).
constexpr UINT NM_FIRST = 0u;
constexpr UINT NM_OUTOFMEMORY = NM_FIRST - 1;
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_RETURN = NM_FIRST - 4;
constexpr UINT NM_RCLICK = NM_FIRST - 5;
constexpr UINT NM_RDBLCLK = NM_FIRST - 6;
constexpr UINT NM_SETFOCUS = NM_FIRST - 7;
constexpr UINT NM_KILLFOCUS = NM_FIRST - 8;
constexpr UINT NM_CUSTOMDRAW = NM_FIRST - 12;

// Custom-draw stages and answers.
constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_PREERASE = 0x00000003;
constexpr DWORD CDDS_POSTERASE = 0x00000004;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr DWORD CDDS_SUBITEM = 0x00020000;
constexpr LRESULT CDRF_DODEFAULT = 0x00;
constexpr LRESULT CDRF_NEWFONT = 0x02;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x04;
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x10;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;
constexpr LRESULT CDRF_NOTIFYPOSTERASE = 0x40;
// Item states of a custom-draw record.
constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_GRAYED = 0x0002;
constexpr UINT CDIS_DISABLED = 0x0004;
constexpr UINT CDIS_CHECKED = 0x0008;
constexpr UINT CDIS_FOCUS = 0x0010;
constexpr UINT CDIS_DEFAULT = 0x0020;
constexpr UINT CDIS_HOT = 0x0040;
constexpr UINT CDIS_MARKED = 0x0080;
constexpr UINT CDIS_INDETERMINATE = 0x0100;

struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    ULONG_PTR dwItemSpec;
    UINT uItemState;
    LPARAM lItemlParam;
};

// Sends a notice record (whose first member is NMHDR) from a control to its
// parent: fills in the sender, its id and the code. 0 when there is no parent.
LRESULT SendNotice(HWND from, UINT code, NMHDR* record);

// Registers newClass as a copy of a common-control class ("SysTreeView32",
// "SysListView32", "SysHeader32") whose class procedure is proc; *baseProc
// receives the control's own procedure, which proc passes messages on to.
// 0 when baseClass is not one of them or newClass is taken.
ATOM RegisterCommonControlSuperclass(const char* baseClass, const char* newClass, WNDPROC proc, WNDPROC* baseProc);
