// Web links: the addresses of the web menus, the help menu and links in
// the trading panel go to the user's browser through the desktop's opener.
#include "mframe.h"
#include "web_links.h"

#include "foundation/configure_mgr.h"
#include "platform/system/shell.h"
#include "platform/windows/msgbox.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr char kManualUrl[] = "https://www.chenglan.example/manual/";
constexpr char kFaqUrl[] = "https://www.chenglan.example/faqlist.asp?col=常见问题&col2=因特网平台";
constexpr char kMailUrl[] = "mailto:support@chenglan.example";

// Opens the address when it is one the browser or mail program takes; the
// shell's result (above 32 on success).
HINSTANCE OpenAddress(const char* address)
{
    if (!IsBrowserAddress(address)) return reinterpret_cast<HINSTANCE>(intptr_t(SE_ERR_ACCESSDENIED));
    return ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWDEFAULT);
}

}  // namespace

bool IsBrowserAddress(const char* address)
{
    if (!address) return false;
    std::string scheme;
    for (const char* p = address; *p && *p != ':'; ++p) scheme += char(std::tolower(static_cast<unsigned char>(*p)));
    if (!std::strchr(address, ':')) return false;
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool IsWebAddress(const char* address)
{
    if (!address || !std::strchr(address, ':')) return false;
    std::string scheme;
    for (const char* p = address; *p != ':'; ++p) scheme += char(std::tolower(static_cast<unsigned char>(*p)));
    return scheme == "http" || scheme == "https";
}

bool OpenInBrowser(const char* address)
{
    // The desktop's opener hands the address to the user's default browser
    // (a browser program is never started by name).
    if (ShellSucceeded(OpenAddress(address))) return true;
    MessageBoxA(nullptr, "无法启动浏览器。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
}

void TMFrame::StartBrowser(const char* address)
{
    // The menus' links are web pages only: anything else a settings file
    // names is not handed on, and the user hears that nothing opened.
    if (!IsWebAddress(address)) {
        MessageBoxA(nullptr, "无法启动浏览器。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    OpenInBrowser(address);
}

void TMFrame::WebClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    const int m = WebMenuNumberOf(item->GetParent());
    if (m == 0) return;
    const std::string key = "Web" + std::to_string(m) + std::to_string(item->Tag + 1);
    AnsiString value = ConfigureMgr::Instance()->GetString(7, "WEB", key.c_str(), "");
    if (value.Length() > 511) value = value.SubString(1, 511);
    const size_t colon = value.find(':');
    if (value.empty() || colon == std::string::npos) return;
    StartBrowser(value.c_str() + colon + 1);
}

void TMFrame::WebMenuClick(int menuNumber)
{
    TMenuItem* menu = WebMenu(menuNumber);
    if (!menu) return;
    const std::string key = "Wap" + std::to_string(menuNumber);
    const AnsiString value = ConfigureMgr::Instance()->GetString(7, "Web", key.c_str(), "");
    if (value.IsEmpty()) return;
    // From now on the menu is a direct link.
    menu->Clear();
    StartBrowser(value.c_str());
}

void TMFrame::MenuItem167Click(TObject*)
{
    StartBrowser(ConfigureMgr::Instance()->GetString(7, "Help", "ManualURL", kManualUrl).c_str());
}

void TMFrame::N66Click(TObject*)
{
    StartBrowser(ConfigureMgr::Instance()->GetString(7, "Help", "FAQURL", kFaqUrl).c_str());
}

void TMFrame::F1Click(TObject*)
{
    const AnsiString mail = ConfigureMgr::Instance()->GetString(7, "Help", "MailURL", kMailUrl);
    if (!ShellSucceeded(OpenAddress(mail.c_str())))
        MessageBoxA(nullptr, "无法启动邮件编辑程序。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
}
