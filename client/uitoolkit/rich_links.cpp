/*
 * Filters addresses by their prefix and passes the accepted ones to the shell; a click notice from
 * a rich-text box ends in OpenWebAddress too, so both routes share one check.
 */
#include "rich_links.h"

#include "platform/system/shell.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/richedit.h"
#include "vcl/comctrls_ext.h"

#include <strings.h>

bool IsOpenableWebAddress(const char* address)
{
    // The lengths 7 and 8 take in both slashes, so "http:/x" is refused, as is a null address.
    return address && (strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0);
}

bool OpenWebAddress(HWND owner, const char* address)
{
    // The browser is the desktop's default one: no browser program is
    // started by name.
    if (IsOpenableWebAddress(address) && ShellSucceeded(ShellExecuteA(owner, "open", address, nullptr, nullptr, SW_SHOWNORMAL)))
        return true;
    MessageBoxA(nullptr, "无法启动浏览器。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
}

bool HandleRichEditLink(HWND owner, TCustomRichEdit* edit, TMessage& message)
{
    if (message.Msg != WM_NOTIFY || !edit) return false;
    auto* head = reinterpret_cast<NMHDR*>(message.LParam);
    // Notices of other controls or with other codes return false with Result untouched, so the
    // caller can go on handling them.
    if (!head || head->code != EN_LINK || head->hwndFrom != edit->Handle) return false;
    auto* link = reinterpret_cast<ENLINK*>(message.LParam);
    // A nonzero result tells the rich-text box not to process the mouse message itself.
    message.Result = 1;
    if (link->msg != WM_LBUTTONDOWN) return true;
    if (link->chrg.cpMax - link->chrg.cpMin > 511) {
        MessageBoxA(owner, "链接地址太长。  ", "错误", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        return true;
    }
    char address[512] = {};
    TEXTRANGEA range{link->chrg, address};
    SendMessageA(edit->Handle, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    OpenWebAddress(owner, address);
    return true;
}
