/*
 * Sends control notices to parent windows and registers new window classes built on the common
 * controls. AddCommonClass fills one process-wide list, and RegisterCommonControlSuperclass
 * searches it by name after calling the tree view and list view registration. The new class runs
 * the caller's procedure, and the caller gets back the matched entry's own procedure so that it
 * can pass messages on.
 */
#include "platform/windows/notify.h"
#include "platform/base/gbk.h"
#include "platform/windows/commctrl_internal.h"
#include "platform/windows/listview.h"
#include "platform/windows/treeview.h"
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

#include <vector>

namespace {
std::vector<commimpl::CommonClass>& Classes()
{
    // A function-local static is built on first use, so an entry can be added even during static
    // initialisation.
    static std::vector<commimpl::CommonClass> all;
    return all;
}
}  // namespace

void commimpl::AddCommonClass(const CommonClass& c) { Classes().push_back(c); }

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

ATOM RegisterCommonControlSuperclass(const char* baseClass, const char* newClass, WNDPROC proc, WNDPROC* baseProc)
{
    RegisterTreeViewClass();
    RegisterListViewClass();
    for (const commimpl::CommonClass& c : Classes()) {
        if (!baseClass || !GbkEqualNoCase(c.name, baseClass)) continue;
        ATOM a;
        if (c.makeWidget) {
            a = winimpl::RegisterStockClass(newClass, CS_DBLCLKS, proc, c.makeWidget);
        } else {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = proc;
            wc.lpszClassName = newClass;
            a = RegisterClassExA(&wc);
        }
        if (a && baseProc) *baseProc = c.proc;
        return a;
    }
    return 0;
}
