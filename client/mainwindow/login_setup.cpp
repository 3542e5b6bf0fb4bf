#include "login_setup.h"

#include "login_seams.h"

#include "mframe.h"
#include "reconnect.h"

#include "foundation/clock_check.h"
#include "foundation/configure_mgr.h"
#include "foundation/startup_env.h"
#include "marketdata/data_io.h"
#include "marketdata/date_time.h"
#include "marketdata/info_client_link.h"
#include "marketdata/market_data.h"
#include "marketdata/market_info.h"
#include "network/login_downloads.h"
#include "login/login_thread.h"
#include "login/login_window.h"
#include "login/network_dialog.h"
#include "trading/trade_link.h"
#include "network/normal_clnt.h"
#include "network/realdata_clnt.h"
#include "network/table_downloads.h"
#include "network/server_settings.h"
#include "options/data_center.h"
#include "quotelists/quotelist_services.h"
#include "platform/files/profile.h"
#include "quotelists/f10_source.h"
#include "platform/windows/msgbox.h"
#include "platform/windows/app.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

int (*LoginDialogRunner)(int mode) = nullptr;

namespace {

// Posts a login failure with a copy of the text the window takes over.
void PostFailure(HWND dialog, const char* text, int code)
{
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    if (!PostMessageA(dialog, WM_LOGIN_FAILED, WPARAM(reinterpret_cast<uintptr_t>(copy)), LPARAM(code))) delete[] copy;
}

// What the market tables ask of the current information client. The
// blocking downloads serve the market set-up of a login, before the client
// reads its replies asynchronously; afterwards they refuse.
TNormalClnt* BlockingClient()
{
    TNormalClnt* c = CurrentNormalClnt;
    return c && !c->IsAsync() ? c : nullptr;
}
int32_t LinkCodeTable(uint8_t market)
{
    TNormalClnt* c = BlockingClient();
    if (!c) return -1;
    ClientExchange link(*c);
    return DownloadCodeTable(link, market);
}
bool LinkFinance(uint8_t market)
{
    TNormalClnt* c = BlockingClient();
    if (!c) return false;
    ClientExchange link(*c);
    return DownloadFinanceData(link, market) == 0;
}
bool LinkBondValues(uint16_t key)
{
    TNormalClnt* c = BlockingClient();
    if (!c) return false;
    ClientExchange link(*c);
    return DownloadBondValues(link, key);
}
void LinkMarketStates()
{
    if (TNormalClnt* c = BlockingClient()) c->DownloadMarketStates(true);
}
void DropNormalClient();
void LinkDropClient() { DropNormalClient(); }
void LinkTicks(const STKPTR& s, uint32_t requester) { TNormalClnt::RequestTicks(uint8_t(s.market), uint16_t(s.index), requester); }
void LinkRecentTicks(const STKPTR& s, int32_t count, uint32_t requester)
{
    if (count > 0) TNormalClnt::RequestRecentTicks(uint8_t(s.market), uint16_t(s.index), uint32_t(count), requester);
}
void LinkTrend(const STKPTR& s, uint32_t requester) { TNormalClnt::RequestTrend(uint8_t(s.market), uint16_t(s.index), requester); }
// A past day's trend: the request carries the day as a packed date (the
// time of day cleared by the request itself).
void LinkHistoryTrend(const STKPTR& s, const DATETIME& date, uint32_t requester)
{
    TNormalClnt::RequestHistoryTrend(uint8_t(s.market), uint16_t(s.index), date.ToPackTime(), requester);
}
void LinkBars(uint8_t market, uint16_t stock, uint8_t endValue, uint8_t period, int32_t customMinutes, uint8_t older,
              uint32_t requester)
{
    TNormalClnt::RequestBars(market, stock, endValue, period, customMinutes, older, requester);
}
const InfoClientLink kClientLink{LinkCodeTable, LinkFinance, LinkBondValues, LinkDropClient, LinkTicks,
                                 LinkRecentTicks, LinkTrend, LinkHistoryTrend, LinkMarketStates, LinkBars};

// Takes the current information client out of its pointer, then closes and
// deletes it.
void DropNormalClient()
{
    TNormalClnt* client;
    {
        MyLock lock(&CurrentClientsLock());
        client = CurrentNormalClnt;
        CurrentNormalClnt = nullptr;
        SetInfoClientLink(nullptr);
    }
    if (!client) return;
    client->Close();  // closed first: no loss notice for a client being replaced
    delete client;
}

void DropRealDataClient()
{
    TRealDataClnt* client;
    {
        MyLock lock(&CurrentClientsLock());
        client = CurrentRealDataClnt;
        CurrentRealDataClnt = nullptr;
    }
    if (!client) return;
    client->Close();
    delete client;
}

void CopyField(char* dst, size_t size, const std::string& s)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, s.data(), std::min(s.size(), size - 1));
}

int RunLoginWindow(int mode)
{
    if (LoginDialogRunner) return LoginDialogRunner(mode);
    TClientRight* dialog = NewForm<TClientRight>(nullptr, mode);
    int result;
    {
        ModalDialogScope modal;
        result = dialog->ShowModal();
    }
    delete dialog;
    return result;
}

}  // namespace

void RegisterLoginSteps()
{
    LoginStepStartNormalClient = [](HWND dialog, int m) { return MFrame ? MFrame->StartNormalClient(dialog, m) : 1; };
    LoginStepCreateDataClients = [](TClientRight* dialog) { return MFrame ? MFrame->CreateDataClients(dialog) : 0; };
    LoginSelectF10Server = SelectF10Server;
}

namespace {

// On a first start the clock check asks about the time zone: that question
// stands alone before the start-up login window (and its speed test) shows.
// The loop turns meanwhile, so the check's boxes are shown.
void AwaitClockQuestion()
{
    if (ClockQuestionPending()) RunModalLoop([] { return !ClockQuestionPending(); });
}

}  // namespace

int TMFrame::ShowLogin(int mode)
{
    if (mode == 0) AwaitClockQuestion();
    // No automatic re-login while the user connects by hand.
    if (mode != 0 && reconnection) reconnection->ReconnectCountdown = -1;
    RegisterLoginSteps();
    InstallQuoteListServices();

    return TakeLoginResult(mode, RunLoginWindow(mode));
}

bool MadeBehindLogin = false;

namespace {

// The main window made behind the start-up login window, and how that went.
struct BehindLogin {
    TMFrame* frame = nullptr;
    std::exception_ptr failure;
    bool started = false;
    bool dropped = false;  // the login window ended first: its caller makes the frame
};

void MakeFrameBehindLogin(BehindLogin& made)
{
    made.started = true;
    MadeBehindLogin = true;
    try {
        made.frame = NewForm<TMFrame>(nullptr);
        // As ShowLogin does before its window.
        RegisterLoginSteps();
        InstallQuoteListServices();
    } catch (...) {
        made.failure = std::current_exception();
    }
    MadeBehindLogin = false;
}

}  // namespace

TMFrame* TMFrame::CreateBehindLogin()
{
    // A login answered in place of the user has no window to show first.
    if (LoginDialogRunner) return NewForm<TMFrame>(nullptr);
    AwaitClockQuestion();

    // The login window is what the user waits for; the main window, its
    // skin and the indicator library cost several times as much to make.
    // They are made at the first turn of the login window's loop, posted
    // before the window shows, so ahead of any click or key it gets.
    TClientRight* dialog = NewForm<TClientRight>(nullptr, 0);
    auto made = std::make_shared<BehindLogin>();
    PostCall([made, dialog] {
        if (made->dropped) return;
        // The login window looks ready while the rest is made.
        PaintOnScreenNow(dialog->Handle);
        MakeFrameBehindLogin(*made);
        // Without a main window the login cannot go on.
        if (!made->frame || made->failure) dialog->ModalResult = mrCancel;
    });
    int result;
    {
        ModalDialogScope modal;
        result = dialog->ShowModal();
    }
    delete dialog;
    // A loop that ended before its first turn (the program ending) made
    // nothing: the frame is made here, as it was before the login.
    if (!made->started) {
        made->dropped = true;
        MakeFrameBehindLogin(*made);
    }
    if (made->failure) {
        delete made->frame;
        std::rethrow_exception(made->failure);
    }
    TMFrame* frame = made->frame;
    if (frame && frame->TakeLoginResult(0, result)) frame->FinishStartUp();
    return frame;
}

int TMFrame::TakeLoginResult(int mode, int result)
{
    char user[64] = {};
    GetPrivateProfileStringA("Server", "UserName", "", user, sizeof user, UserServerIni().c_str());
    CopyField(QuoteUser, sizeof QuoteUser, user);
    std::string secret = ReadUserPassword("Server");
    CopyField(QuotePassword, sizeof QuotePassword, secret);
    std::fill(secret.begin(), secret.end(), '\0');

    if (result == 2) {
        if (mode == 0) {
            QuitWithoutAsking = true;
            PostMessageA(GetHandle(), WM_CLOSE, 0, 0);
        }
        return 0;
    }
    if (result == 3) {
        MessageBoxA(GetHandle(), "脱机浏览时不会显示即时数据。  ", "警告", MB_OK | MB_ICONWARNING | MB_TOPMOST);
        if (!DataIO) DataIO = new TDataIO(nullptr);
        if (DataSetupState != 0) {
            MessageBoxA(GetHandle(), "初始化数据失败。  ", "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
            QuitWithoutAsking = true;
            PostMessageA(GetHandle(), WM_CLOSE, 0, 0);
            return 0;
        }
        DataCenter::GetInstance()->Reload(nullptr);
    }
    StartTradeLink(GetHandle());
    return 1;
}

int TMFrame::StartNormalClient(HWND dialog, int mode)
{
    DropNormalClient();
    TNormalClnt* client = new (std::nothrow) TNormalClnt();
    if (!client) {
        PostFailure(dialog, "系统初始化失败", 1);
        return 1;
    }
    {
        MyLock lock(&CurrentClientsLock());
        CurrentNormalClnt = client;
    }
    int r = client->ConnectAndLogin(dialog);
    if (r != 0) {
        PostFailure(dialog, client->errorText, r);
        DropNormalClient();
        return r;
    }
    // The market tables reach the client through its entry points from now on.
    SetInfoClientLink(&kClientLink);
    InstallLoginSeams();
    PostMessageA(dialog, WM_LOGIN_ACCEPTED, 0, 0);
    // The login window's time-out ends with the acceptance; the blocking
    // downloads after it give up on a server silent for as long.
    client->SetReceiveTimeout(int(GetPrivateProfileIntA("Option", "LoginTimeout", 5000, ".\\Server.ini")));
    if (mode == 1) {
        client->DownloadMarketStates(false);
        return 0;
    }
    ClientExchange link(*client);
    if (ConfigureMgr::Instance()->GetInt(4, "Parameter", "EnableUpdate", 1) > 0) {
        PostMessageA(dialog, WM_LOGIN_VERSION, 0, 0);
        int update = CheckForUpdate(link);
        if (update == 1 || update == 2) PostMessageA(dialog, WM_LOGIN_VERSION, WPARAM(update), 0);
    }
    PostMessageA(dialog, WM_LOGIN_PROGRESS, 0, 0);
    std::string error;
    r = DownloadConfigFiles(link, dialog, &error);
    if (r != 0) {
        PostFailure(dialog, error.empty() || client->TimedOut() ? client->errorText : error.c_str(), r);
        DropNormalClient();
        return r;
    }
    return 0;
}

int TMFrame::CreateDataClients(TClientRight* dialog)
{
    HWND target = dialog->threadTarget;
    if (dialog->mode == 0) {
        delete DataIO;
        DataIO = nullptr;
        DataIO = new (std::nothrow) TDataIO(target);
        if (!DataIO) return 0;
        if (DataSetupState != 0 || !CurrentNormalClnt) return 0;
        DataCenter::GetInstance()->Reload(target);
    }
    DropRealDataClient();
    TRealDataClnt* quote = new (std::nothrow) TRealDataClnt();
    if (!quote) return 0;
    {
        MyLock lock(&CurrentClientsLock());
        CurrentRealDataClnt = quote;
    }
    TNormalClnt* info = CurrentNormalClnt;
    if (!info) return 0;
    info->SetReceiveTimeout(-1);  // answers come as events from now on
    info->StartAsync();
    return 1;
}

void TMFrame::ConnectRealTime()
{
    TRealDataClnt* quote = CurrentRealDataClnt;
    if (!quote) return;
    if (quote->ConnectAndLogin(QuoteUser)) {
        if (reconnection) reconnection->ReconnectCountdown = 12;
        for (uint8_t i = 0; i < MarketCount; ++i)
            if (MarketTable[i]) MarketTable[i]->ClearRealData(false);
        return;
    }
    MessageBoxA(GetHandle(), "连接服务器失败，无法取得即时数据。  ", "网络错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    DropRealDataClient();
}

void TMFrame::ConnectByHand()
{
    if (CurrentRealDataClnt && TradePanel->TradeLogOpen()) WriteTradeLog(3072, "1|0|");
    TReconnection::DropClients();
    UpdateCurrentPackTime();
    ShowLogin(1);
    TRealDataClnt* quote = CurrentRealDataClnt;
    if (!CurrentNormalClnt || !quote) return;
    if (quote->ConnectAndLogin(QuoteUser)) {
        if (reconnection) reconnection->ConnectionUp();
        return;
    }
    MessageBoxA(GetHandle(), "连接服务器失败，无法取得即时数据。  ", "网络错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    DropRealDataClient();
}
