// Message boxes with the Windows flags the system uses. Texts and captions
// are GBK. A test can install an answerer that sees every box and answers it
// in place of the user.
#pragma once
#include "platform/base/winhandles.h"

#include <functional>
#include <string>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal box owned by owner (0: none) and returns the button chosen.
// From a thread other than the user-interface thread the box is shown on that
// thread (waiting for the application to run) while the caller waits.
// Escape or closing the box gives IDCANCEL when the box has a Cancel button,
// IDNO for Yes/No, IDOK for OK. Messages posted meanwhile are still
// delivered. 0 when the box cannot be shown.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);

struct MessageBoxCall {
    HWND owner;
    std::string text;     // GBK
    std::string caption;  // GBK
    UINT flags;
};
// While set, MessageBoxA shows nothing and returns what the answerer says.
// An empty function removes it.
void SetMessageBoxAnswerer(std::function<int(const MessageBoxCall&)> answerer);
