#include "relogin_thread.h"

#include "network/esock.h"

#include "platform/system/clock.h"

#include <atomic>
#include <cstring>
#include <new>

void (*ReLoginMidHandOver)() = nullptr;

MyMutex& CurrentClientsLock()
{
    static MyMutex lock;
    return lock;
}

ReLoginThread::ReLoginThread(HWND mainWindow, const char user[16]) : window(mainWindow)
{
    if (user) std::memcpy(userName, user, sizeof userName);
}

ReLoginThread::~ReLoginThread()
{
    // Deleting an attempt that still runs would leave its thread on a freed
    // object.
    Cancel();
    // Closed first: a client deleted with its socket open reports a lost
    // connection, and these were never in use.
    DropPendingNormal();
    DropPendingRealData();
}

void ReLoginThread::Cancel()
{
    running = 0;
    // A client made just after a close would not have been reached by it,
    // and its blocking call would keep the wait going: close again until the
    // attempt has ended.
    while (HasThread() && !finished) {
        {
            MyLock lock(&mutex);
            if (pendingNormal) pendingNormal->Close();
            if (pendingRealData) pendingRealData->Close();
        }
        for (int i = 0; i < 10 && !finished; ++i) Sleep(2);
    }
    MyThread::Stop();
}

void ReLoginThread::Run()
{
    const int r = Reconnect();
    PostMessageA(window, r ? WM_RELOGIN_DONE : WM_RELOGIN_FAILED, 0, 0);
    finished = true;
}

void ReLoginThread::DropPendingNormal()
{
    TNormalClnt* c;
    {
        MyLock lock(&mutex);
        c = pendingNormal;
        pendingNormal = nullptr;
    }
    if (!c) return;
    c->Close();
    delete c;
}

void ReLoginThread::DropPendingRealData()
{
    TRealDataClnt* c;
    {
        MyLock lock(&mutex);
        c = pendingRealData;
        pendingRealData = nullptr;
    }
    if (!c) return;
    c->Close();
    delete c;
}

int ReLoginThread::Reconnect()
{
    if (!IsRunning()) return 0;
    auto* normal = new (std::nothrow) TNormalClnt;
    if (!normal) return 0;
    {
        MyLock lock(&mutex);
        pendingNormal = normal;
    }
    if (!IsRunning()) return 0;  // the destructor deletes it
    if (normal->ConnectAndLogin(nullptr) != 0 || !IsRunning()) {
        DropPendingNormal();
        return 0;
    }
    if (normal->DownloadMarketStates(false) < 0) {
        DropPendingNormal();
        return 0;
    }
    // The information client's events are selected only once it is in
    // place: a close noticed before would be reported while there is no
    // current client to drop, and the dead client would be put in place
    // afterwards.
    auto* quote = new (std::nothrow) TRealDataClnt;
    if (!quote) return 0;
    {
        MyLock lock(&mutex);
        pendingRealData = quote;
    }
    if (!IsRunning()) return 0;
    if (!quote->ConnectAndLogin(userName, false)) {
        DropPendingRealData();
        return 0;
    }
    MyLock lock(&mutex);
    // Cancel clears the flag before it closes the pending clients under this
    // mutex: with the flag still set here, nothing of ours has been closed.
    if (!IsRunning()) return 0;
    MyLock handOver(&CurrentClientsLock());
    std::atomic_ref<TNormalClnt*>(CurrentNormalClnt).store(normal, std::memory_order_release);
    pendingNormal = nullptr;
    if (ReLoginMidHandOver) ReLoginMidHandOver();
    std::atomic_ref<TRealDataClnt*>(CurrentRealDataClnt).store(quote, std::memory_order_release);
    pendingRealData = nullptr;
    // Now a close is reported to a main window that has the clients to drop.
    // A failure to select closes the client and reports it the same way.
    normal->StartAsync();
    if (!quote->SelectEvents(kClientSocketEvents)) quote->OnClose(0);
    return 1;
}
