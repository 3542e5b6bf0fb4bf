// The login thread of the login window: the main window's two login steps
// run on it (information login with its downloads, then the market tables
// and the quote client), and the outcome is posted to the window.
#pragma once
#include "relogin_thread.h"
#include "network/thread_wrappers.h"

#include "platform/base/winhandles.h"

class TClientRight;

// Every replacement or deletion of CurrentNormalClnt and CurrentRealDataClnt
// and LoginThread::CloseClients take CurrentClientsLock() (relogin_thread.h),
// so a close never reaches a deleted client. Writers take the client out of
// its pointer under the lock and delete it afterwards; nobody holds it across
// a blocking call.

// The main window's two steps, registered by the main window (it lives above
// this folder). StartNormalClient: 0 on success, else the failure code it
// has already reported with WM_USER+1701. CreateDataClients: non-zero when the
// market tables and the quote client exist.
extern int (*LoginStepStartNormalClient)(HWND window, int mode);
extern int (*LoginStepCreateDataClients)(TClientRight* window);

class LoginThread : public MyThread {
public:
    // Takes the window's handle here, on the user-interface thread.
    explicit LoginThread(TClientRight* window);
    ~LoginThread() override = default;

    void Run() override;

    // Closes the sockets of both current clients (deleting nothing), so a
    // login blocked on them gets a failure back. User-interface thread.
    static void CloseClients();
    // CloseClients, then Stop (waits for the thread).
    void Abort();

    TClientRight* const window;

private:
    HWND target;
};
