/*
 * Replaces the window procedures of list headers, contract edits and a panel that hosts rich-edit
 * links, so each can handle a few messages itself. Hook swaps the procedure in and stores the one
 * it replaced in a shared table. The three replacement procedures act on their own messages and
 * send the rest through Pass, which looks the window up in that table. An entry lives from hooking
 * until the window's WM_NCDESTROY.
 */
#include "window_hooks.h"

#include "mframe.h"
#include "web_links.h"

#include "marketdata/stkptr.h"
#include "platform/canvas/gdi.h"
#include "platform/windows/keys.h"
#include "platform/windows/listview.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/notify.h"
#include "platform/windows/richedit.h"
#include "uitoolkit/xpcombo.h"
#include "uitoolkit/xplists.h"

#include <cstdlib>
#include <vector>

namespace {

// The previous procedure of each subclassed window (one entry per window).
struct Saved {
    HWND window;
    WNDPROC proc;
};
// Built on first use and shared without a lock, so hooking and the hooked windows' messages must
// stay on one thread.
std::vector<Saved>& SavedProcs()
{
    static std::vector<Saved> saved;
    return saved;
}

WNDPROC PreviousOf(HWND hwnd)
{
    for (const Saved& s : SavedProcs())
        if (s.window == hwnd) return s.proc;
    return nullptr;
}

// Copies the earlier procedure out of the table before calling it, so nested messages that change
// the table do no harm. A window without an entry gets the default handling.
LRESULT Pass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous = PreviousOf(hwnd);
    const LRESULT result =
        previous ? CallWindowProcA(previous, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // The handle may be given to a new window later.
        auto& saved = SavedProcs();
        std::erase_if(saved, [hwnd](const Saved& s) { return s.window == hwnd; });
    }
    return result;
}

// Refuses a null window and one already hooked: saving our own procedure as the previous one would
// make Pass call itself without end.
bool Hook(HWND hwnd, WNDPROC proc)
{
    if (!hwnd || PreviousOf(hwnd)) return false;
    auto previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    if (!previous) return false;
    SavedProcs().push_back({hwnd, previous});
    return true;
}

bool IsEmpty(HWND edit) { return GetWindowTextLengthA(edit) == 0; }

// The device context belongs to the caller, so its text colour and font are put back. If the edit
// reports no font, the context's current one is used.
void DrawPrompt(HWND edit, HDC dc)
{
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    const COLORREF colour = SetTextColor(dc, kContractPromptColour);
    TextOutA(dc, 0, 0, kContractPrompt, int(sizeof kContractPrompt - 1));
    SetTextColor(dc, colour);
    if (old) SelectObject(dc, old);
}

// Erases the background with a window device context, which draws the
// prompt of an empty box.
void ErasePrompt(HWND edit)
{
    HDC dc = GetDC(edit);
    // This returns to ContractEditPromptProc: an empty box gets the prompt drawn, any other goes
    // to the previous procedure.
    SendMessageA(edit, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(edit, dc);
}

bool EmptyText(LPARAM lParam)
{
    const char* text = reinterpret_cast<const char*>(lParam);
    return !text || !*text;
}

}  // namespace

bool HookListHeader(HWND header) { return Hook(header, ListHeaderProc); }
bool HookContractEdit(HWND edit) { return Hook(edit, ContractEditPromptProc); }
bool HookLinkPanel(HWND panel) { return Hook(panel, RichEditLinkProc); }

LRESULT ListHeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT painted = 0;
    if (TXPListView::HandleHeaderPaint(hwnd, msg, wParam, &painted)) return painted;
    return Pass(hwnd, msg, wParam, lParam);
}

LRESULT ContractEditPromptProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Asking for the text length comes back here: only these ask.
    const bool empty = (msg == WM_PAINT || msg == WM_ERASEBKGND || msg == WM_KEYUP) && IsEmpty(hwnd);
    if (empty && msg == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint validate the update region; without them Windows would keep
        // sending WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        DrawPrompt(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (empty && msg == WM_ERASEBKGND) {
        DrawPrompt(hwnd, reinterpret_cast<HDC>(wParam));
        return 1;
    }
    // The character went at key-down: after Backspace on "a", the box is already empty here and
    // the prompt appears.
    if (empty && msg == WM_KEYUP && (wParam == VK_DELETE || wParam == VK_BACK)) ErasePrompt(hwnd);
    // The previous procedure runs first, so the checks below see the box after the change.
    const LRESULT result = Pass(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (IsEmpty(hwnd)) ErasePrompt(hwnd);
        break;
    case WM_SETTEXT:
    case EM_REPLACESEL:
        if (EmptyText(lParam)) ErasePrompt(hwnd);
        break;
    default:
        break;
    }
    return result;
}

// WM_NOTIFY goes to the parent, hence the hook on the panel and not on the rich edit. Returning 1
// keeps the control from handling the click itself; other link events return 0.
LRESULT RichEditLinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == EN_LINK) {
        const auto* link = reinterpret_cast<const ENLINK*>(lParam);
        if (link->msg != WM_LBUTTONDOWN) return 0;
        const LONG length = link->chrg.cpMax - link->chrg.cpMin;
        if (length > 511) {
            MessageBoxA(nullptr, "链接地址太长。  ", "错误", MB_OK | MB_ICONWARNING | MB_TOPMOST);
            return 1;
        }
        char address[512] = {};
        TEXTRANGEA range{link->chrg, address};
        SendMessageA(link->nmhdr.hwndFrom, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
        // The trading system's texts come from outside: only web pages are
        // handed to the desktop's opener.
        if (IsWebAddress(address)) OpenInBrowser(address);
        return 1;
    }
    return Pass(hwnd, msg, wParam, lParam);
}

// The controls' windows must exist by now, since hooks belong to handles. A repeated call leaves
// hooked windows as they are, and a missing header or combo child is skipped because Hook rejects
// null.
void TMFrame::InstallWindowHooks()
{
    for (TXPListView* list : {XPListView1, XPListView2, XPListView3, XPListViewConditionOrder, XPListView5})
        HookListHeader(reinterpret_cast<HWND>(SendMessageA(list->GetHandle(), LVM_GETHEADER, 0, 0)));
    for (TXPComboBox* box : {ComboBox1001, ComboBox1}) HookContractEdit(GetWindow(box->GetHandle(), GW_CHILD));
    HookLinkPanel(Panel13->GetHandle());
}
