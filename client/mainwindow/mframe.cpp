#include "mframe.h"
#include "view_kinds.h"

#include "foundation/mem_heap.h"
#include "marketdata/data_io.h"
#include "network/net_messages.h"
#include "network/socket_window.h"
#include "reconnect.h"
#include "platform/canvas/gdi.h"
#include "platform/windows/winmsg.h"
#include "views/multi_view_main.h"

TMFrame* MFrame = nullptr;

TMFrame::TMFrame()
{
    MFrame = this;
    InstallViewKinds();
}

TMFrame::~TMFrame()
{
    delete pageWindow;
    pageWindow = nullptr;
    delete reconnection;
    reconnection = nullptr;
    delete DataIO;
    DataIO = nullptr;
    if (MFrame == this) MFrame = nullptr;
    if (NetNotifyWindow && NetNotifyWindow == window) NetNotifyWindow = nullptr;
}

bool TMFrame::CreateFrame(const char* title)
{
    if (!Create(0, WS_OVERLAPPEDWINDOW, 0, 0, 1280, 800, nullptr)) return false;
    CreateSocketWindow();
    NetNotifyWindow = window;
    SetWindowTextA(window, title);
    SetWindowName(window, "MFrame");
    // The login comes before the window is shown. When it ends the program
    // it has already asked the window to close.
    if (!ShowLogin(0)) return false;
    reconnection = new TReconnection(window);
    reconnection->connectByHand = [this] { ConnectByHand(); };
    ConnectRealTime();
    SetTimer(window, kSecondTimerId, 1000, nullptr);
    ShowWindow(window, SW_SHOW);
    // The work area: the page window opens the last page (or the default).
    pageWindow = new TMultiViewMain(nullptr, 0, nullptr);
    pageWindow->EmbedIn(window);
    pageWindow->SetBounds(0, 0, clientWidth, clientHeight);
    pageWindow->Show();
    return true;
}

LRESULT TMFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT handled;
    if (reconnection && reconnection->HandleMessage(msg, wParam, lParam, &handled)) return handled;
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT r{0, 0, clientWidth, clientHeight};
        HBRUSH back = CreateSolidBrush(RGB(0, 0, 0));
        FillRect(dc, &r, back);
        DeleteObject(back);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_NET_DATA_EVENT:
        // Views, alerts and orders take the quote events once they exist.
        return 0;
    case WM_NET_CONNECTION_LOST:
        // A kicked notice comes as a copy that is the main window's to free.
        if (wParam == 2 && lParam) MemFree(reinterpret_cast<void*>(lParam));
        return 0;
    case WM_SIZE:
        if (pageWindow) pageWindow->SetBounds(0, 0, LOWORD(lParam), HIWORD(lParam));
        return EWnd::WindowProc(msg, wParam, lParam);
    case WM_DESTROY:
        KillTimer(window, kSecondTimerId);
        delete reconnection;
        reconnection = nullptr;
        delete pageWindow;
        pageWindow = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        return EWnd::WindowProc(msg, wParam, lParam);
    }
}
