// The re-login thread: after the connection was lost, builds a new
// information client and a new quote client in the background and, when
// both are logged in, puts them in place of the current (dropped) ones.
#pragma once
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "network/thread_wrappers.h"

#include "platform/windows/winmsg.h"

// What the thread posts to the main window when it ends: WM_RELOGIN_DONE
// (0, 0) when the new clients are in place, WM_RELOGIN_FAILED (0, 0) for any
// failure, a cancellation included.
constexpr UINT WM_RELOGIN_FAILED = WM_USER + 1701;
constexpr UINT WM_RELOGIN_DONE = WM_USER + 1709;

// Held by whoever replaces or drops CurrentNormalClnt and CurrentRealDataClnt
// (the re-login's swap and the main window's dropping of lost clients), so a
// client is never closed or deleted while the other side is still putting it
// in place. Taken after a thread's own mutex and before the socket layer's
// lock.
MyMutex& CurrentClientsLock();

// Called, when set, on the re-login thread in the middle of its hand-over:
// the new information client is in place and the quote client not yet. Lets
// a test look at that moment instead of racing for it.
extern void (*ReLoginMidHandOver)();

class ReLoginThread : public MyThread {
public:
    // The window the result is posted to and the user name of the quote
    // login (16 bytes, as the main window keeps it).
    ReLoginThread(HWND mainWindow, const char userName[16]);
    // Cancels a thread still running, then deletes the clients that were
    // not put in place.
    ~ReLoginThread() override;

    // User-interface thread: closes the clients under construction, so a
    // blocking call on them returns, and waits for the thread to end. Does
    // only the wait when the attempt has already ended.
    void Cancel();
    // Posts WM_RELOGIN_DONE or WM_RELOGIN_FAILED, exactly once.
    void Run() override;
    // 1 when the new clients are in place, 0 otherwise (the current
    // clients are then left as they are).
    int Reconnect();

    // The clients under construction (for tests; null when none), read
    // under the mutex the thread writes them under.
    const TNormalClnt* PendingNormal() const
    {
        MyLock lock(&mutex);
        return pendingNormal;
    }
    const TRealDataClnt* PendingRealData() const
    {
        MyLock lock(&mutex);
        return pendingRealData;
    }
    bool Finished() const { return finished; }

private:
    // Takes a pending client out under the mutex, closes and deletes it.
    void DropPendingNormal();
    void DropPendingRealData();

    mutable MyMutex mutex;
    TNormalClnt* pendingNormal = nullptr;
    TRealDataClnt* pendingRealData = nullptr;
    HWND window;
    char userName[16] = {};
    std::atomic<bool> finished{false};
};
