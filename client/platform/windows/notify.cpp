#include "platform/windows/notify.h"
#include "platform/windows/window.h"

LRESULT SendNotice(HWND from, UINT code, NMHDR* record)
{
    if (!record) return 0;
    HWND parent = GetParent(from);
    record->hwndFrom = from;
    record->idFrom = UINT_PTR(GetWindowLongPtrA(from, GWL_ID));
    record->code = code;
    if (!parent) return 0;
    return SendMessageA(parent, WM_NOTIFY, WPARAM(record->idFrom), reinterpret_cast<LPARAM>(record));
}
