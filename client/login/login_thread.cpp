/*
 * Runs the two registered login steps in order on a worker thread and posts the outcome to the
 * login window, which stops and deletes the thread.
 */
#include "login_thread.h"

#include "login_window.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"

#include "platform/windows/winmsg.h"

#include <cstring>

int (*LoginStepStartNormalClient)(HWND window, int mode) = nullptr;
int (*LoginStepCreateDataClients)(TClientRight* window) = nullptr;

LoginThread::LoginThread(TClientRight* window) : window(window), target(window->Handle) {}

void LoginThread::Run()
{
    if (!LoginStepStartNormalClient || !LoginStepCreateDataClients) {
        // No main window to log in for: the same report as a client that
        // could not be made.
        static const char kText[] = "系统初始化失败";
        char* copy = new char[sizeof kText];
        std::memcpy(copy, kText, sizeof kText);
        // The text belongs to the message once it is posted, and the window's WndProc frees it; a
        // failed post leaves it here.
        if (!PostMessageA(target, WM_LOGIN_FAILED, WPARAM(reinterpret_cast<uintptr_t>(copy)), 1)) delete[] copy;
        return;
    }
    if (LoginStepStartNormalClient(target, window->mode) != 0) return;
    if (LoginStepCreateDataClients(window) != 0)
        PostMessageA(target, WM_LOGIN_DONE, 0, 0);
    else
        PostMessageA(target, WM_LOGIN_FAILED, 0, 2);  // code 2: the next server is tried
}

void LoginThread::CloseClients()
{
    MyLock lock(&CurrentClientsLock());
    if (TNormalClnt* info = CurrentNormalClnt) info->Close();
    if (TRealDataClnt* quote = CurrentRealDataClnt) quote->Close();
}

void LoginThread::Abort()
{
    // Closing comes first: it makes a call blocked on a socket return, which Stop would otherwise
    // wait for.
    CloseClients();
    Stop();
}
