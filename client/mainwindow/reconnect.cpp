#include "reconnect.h"

#include "foundation/mem_heap.h"
#include "foundation/string_helpers.h"
#include "marketdata/data_agent.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/net_messages.h"
#include "network/request_ring.h"
#include "network/server_settings.h"
#include "platform/files/profile.h"
#include "platform/system/clock.h"
#include "platform/windows/msgbox.h"

#include <atomic>
#include <cstring>

uint32_t SecondCounter = 0;

TReconnection::TReconnection(HWND mainWindow) : window(mainWindow) {}

TReconnection::~TReconnection()
{
    StopAttemptTimer();
    EndAttempt();
}

bool TReconnection::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    switch (msg) {
    case WM_TIMER:
        if (wParam == kSecondTimerId) {
            Timer1Timer();
            return true;
        }
        if (wParam == kAttemptTimerId) {
            Timer3Timer();
            return true;
        }
        return false;
    case WM_NET_CONNECTION_LOST:
        OnConnectionLost(wParam, lParam);
        return true;
    case WM_RELOGIN_DONE:
        OnReloginDone();
        return true;
    case WM_RELOGIN_FAILED:
        // A failed attempt changes nothing: the schedule starts the next.
        return true;
    default:
        return false;
    }
}

void TReconnection::DropClients()
{
    MyLock lock(&CurrentClientsLock());
    TNormalClnt* normal = std::atomic_ref<TNormalClnt*>(CurrentNormalClnt).exchange(nullptr);
    TRealDataClnt* quote = std::atomic_ref<TRealDataClnt*>(CurrentRealDataClnt).exchange(nullptr);
    // Closed before deletion: a client deleted with an open socket would
    // report the loss once more.
    if (normal) {
        normal->Close();
        delete normal;
    }
    if (quote) {
        quote->Close();
        delete quote;
    }
}

void TReconnection::Timer1Timer()
{
    ++SecondCounter;
    WatchSilentServers();
    if (CurrentNormalClnt && CurrentRealDataClnt) return;
    ReconnectStep();
}

void TReconnection::WatchSilentServers()
{
    // Silence counts only where the server owes frames: quotes and states of
    // the instruments subscribed, answers to the requests waiting.
    if (TRealDataClnt* quote = CurrentRealDataClnt) {
        const EArray<STKMS>* subscribed = quote->Subscription();
        if (subscribed && subscribed->GetCount() > 0 &&
            IsTickElapsed(quote->LastReceived(), GetTickCount(), quote->SilenceLimit()))
            quote->OnClose(0);
    }
    if (TNormalClnt* info = CurrentNormalClnt)
        if (IsInfoServerSilent()) info->OnClose(0);
    DropUnansweredRequests();
}

void TReconnection::ReconnectStep()
{
    if (ReconnectCountdown == 12) {
        // The first tick without clients.
        ReconnectCountdown = 11;
        StartAttempt();
        return;
    }
    if (SecondCounter % 5 != 0) return;
    if (ReconnectCountdown > 0) {
        --ReconnectCountdown;
        StartAttempt();
    } else if (ReconnectCountdown == 0) {
        StopAttemptTimer();
        EndAttempt();
        ReconnectCountdown = -1;
        PostMessageA(window, WM_NET_CONNECTION_LOST, 1, 0);
    }
}

void TReconnection::Timer3Timer()
{
    StopAttemptTimer();
    EndAttempt();
}

void TReconnection::StartAttempt()
{
    // At most one attempt at a time: the previous one is cut off first.
    EndAttempt();
    // The attempt builds both clients anew and puts them in place: one left
    // over (the other was lost) would be overwritten and never freed.
    DropClients();
    // The quote login's user name, as the main window keeps it after each
    // run of the login window.
    char user[16] = {};
    GetPrivateProfileStringA("Server", "UserName", "", user, sizeof user, UserServerIni().c_str());
    ReLogin = new ReLoginThread(window, user);
    ReLogin->Start();
    ++attempts;
    SetTimer(window, kAttemptTimerId, attemptLimitMs, nullptr);
    attemptTimer = true;
}

void TReconnection::StopAttemptTimer()
{
    if (attemptTimer) KillTimer(window, kAttemptTimerId);
    attemptTimer = false;
}

void TReconnection::EndAttempt()
{
    if (!ReLogin) return;
    ReLogin->Cancel();
    delete ReLogin;
    ReLogin = nullptr;
}

void TReconnection::OnConnectionLost(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 2) {
        // The trade log notes that the quote session was taken over.
        if (CurrentRealDataClnt && takeoverLog) takeoverLog();
        DropClients();
        ReconnectCountdown = -1;
        if (lightOff) lightOff();
        const char* text = "由于其他同名用户登录，您已被行情服务器断开。  ";
        char notice[129] = {};
        if (lParam) {
            // The text of the 148-byte notice starts at byte 20.
            std::memcpy(notice, reinterpret_cast<const char*>(lParam) + 20, 128);
            text = notice;
        }
        MessageBoxA(window, text, "提示", MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
        if (lParam) MemFree(reinterpret_cast<void*>(lParam));
    } else if (wParam == 1) {
        if (lightOff) lightOff();
        if (MessageBoxA(window, "网络故障，与服务器的连接已断开。是否重新连接？  ", "错误",
                        MB_YESNO | MB_ICONSTOP | MB_TOPMOST) == IDYES &&
            connectByHand)
            connectByHand();
    } else {
        // The one-second timer notices the missing clients and reconnects;
        // until then the light shows that there is no connection.
        DropClients();
        if (lightOff) lightOff();
    }
}

void TReconnection::OnReloginDone()
{
    StopAttemptTimer();
    ConnectionUp();
}

void TReconnection::ConnectionUp()
{
    if (connectedLog) connectedLog();
    ReconnectCountdown = 12;
    for (int i = 0; i < MarketCount && i < MARKET_ROOM; ++i)
        if (MarketTable[i]) MarketTable[i]->ClearRealData(false);
    RefreshAgents(255, 255);
    if (refreshViews) refreshViews();
}
