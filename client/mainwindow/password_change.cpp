// The change of the quote account's password: through the outside account
// library, directly or with its request caught on the loopback interface and
// forwarded by our own relay- and proxy-aware client (the login's account
// check does the same), or, without the library, by the information
// server's own request. No password is written anywhere.
#include "mframe.h"

#include "login/account_check.h"
#include "login/change_diag.h"
#include "network/normal_clnt.h"
#include "platform/files/profile.h"
#include "platform/system/library.h"
#include "platform/windows/msgbox.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// message (512 bytes out), user, old password, new password, host, port, 8.
using BIModifyAccountPWProc = int (*)(char*, const char*, const char*, const char*, const char*, int, int);

void Wipe(void* p, size_t n)
{
    volatile auto* b = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = 0;
}

void Wipe(std::string& s)
{
    if (!s.empty()) Wipe(s.data(), s.size());
    s.clear();
}

void Box(HWND owner, const char* text, const char* caption, UINT icon)
{
    MessageBoxA(owner, text, caption, MB_OK | icon | MB_TOPMOST);
}

void ShowChangeResult(HWND owner, int code, const char* message)
{
    if (code < 0)
        Box(owner, message, "修改密码失败", MB_ICONERROR);
    else if (code == 0)
        Box(owner, "修改密码成功，下次登录请使用新密码。  ", "提示", MB_ICONINFORMATION);
    else
        Box(owner, message, "修改密码成功", MB_ICONINFORMATION);
}

std::string EditText(TEdit* edit, size_t most)
{
    std::string text = AnsiString(edit->Text);
    if (text.size() > most) text.resize(most);
    return text;
}

}  // namespace

void TMFrame::N73Click(TObject*)
{
    HWND owner = HandleAllocated() ? GetHandle() : nullptr;
    if (GetConnectionState() == 0) {
        Box(owner, "登录成功后才能修改密码。  ", "提示", MB_ICONINFORMATION);
        return;
    }
    auto* dialog = new TChangeDiag(this);
    std::memcpy(dialog->userName, QuoteUser, sizeof QuoteUser);
    std::memcpy(dialog->storedPassword, QuotePassword, sizeof QuotePassword);
    SetModalDialogFlags(true);
    const TModalResult result = dialog->ShowModal();
    SetModalDialogFlags(false);
    std::string oldPassword = EditText(dialog->Edit2, 31);
    std::string newPassword = EditText(dialog->Edit3, 31);
    dialog->Edit2->Text = "";
    dialog->Edit3->Text = "";
    dialog->Edit4->Text = "";
    delete dialog;
    struct Wiper {
        std::string& a;
        std::string& b;
        ~Wiper()
        {
            Wipe(a);
            Wipe(b);
        }
    } wiper{oldPassword, newPassword};
    if (result != mrOk || !CurrentNormalClnt) return;

    HMODULE library = GetModuleHandleA(".\\RODivazodIde.dll");
    if (!library) {
        // The information server's own request takes 15 characters at most.
        std::string shortened = newPassword.substr(0, 15);
        TNormalClnt::RequestChangePassword(shortened.c_str());
        Wipe(shortened);
        return;
    }
    auto entry = reinterpret_cast<BIModifyAccountPWProc>(GetProcAddress(library, "BIModifyAccountPW"));
    if (!entry) {
        Box(owner, "RODivazodIde.dll 不正确，无法修改密码。  ", "错误", MB_ICONERROR);
        return;
    }
    char user[sizeof QuoteUser + 1] = {};
    std::memcpy(user, QuoteUser, sizeof QuoteUser);
    char message[512] = {};
    int code = 0;
    if (!AccountRelayWanted()) {
        char host[16] = {};
        GetPrivateProfileStringA("Server", "LoginServer", "", host, sizeof host, ".\\SERVER.INI");
        const int port = int(GetPrivateProfileIntA("Server", "LoginPort", 0, ".\\SERVER.INI"));
        code = entry(message, user, oldPassword.c_str(), newPassword.c_str(), host, port, 8);
        message[sizeof message - 1] = 0;
        ShowChangeResult(owner, code, message);
        return;
    }
    char line[128] = {};
    const int caught = CatchAccountLine(
        [&](const char* host, int port) {
            entry(message, user, oldPassword.c_str(), newPassword.c_str(), host, port, 8);
        },
        line);
    if (caught) {
        Box(owner, PasswordRelayErrorText(caught), "错误", MB_ICONERROR);
        return;
    }
    const int failed = ForwardAccountLine(line, &code, message);
    Wipe(line, sizeof line);
    if (failed) {
        char text[64];
        std::snprintf(text, sizeof text, "网络初始化失败(%d)，无法修改密码。  ", failed);
        Box(owner, text, "错误", MB_ICONERROR);
        return;
    }
    // The answer's line feed ends the line, not the message.
    const size_t length = strnlen(message, sizeof message);
    if (length > 0 && message[length - 1] == '\n') message[length - 1] = 0;
    ShowChangeResult(owner, code, message);
}
