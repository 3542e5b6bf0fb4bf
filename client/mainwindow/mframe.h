// The main window of the terminal.
#pragma once
#include "foundation/ewnd.h"

class TMultiViewMain;
class TReconnection;
class TDataIO;
class TClientRight;

class TMFrame : public EWnd {
public:
    TMFrame();
    ~TMFrame() override;

    // Creates and shows the top-level window with the application title.
    bool CreateFrame(const char* title);
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Set when the server ordered a restart; the program entry starts the
    // program again after the message loop.
    bool restartRequested = false;

    // The page window that fills the work area (made when the window is
    // first shown; it opens the last page).
    TMultiViewMain* pageWindow = nullptr;

    // Lost connections and their automatic re-login (made after the login;
    // its one-second timer runs from then on).
    TReconnection* reconnection = nullptr;

    // Login and connection set-up (login_setup.cpp).
    // Runs the login window (mode 0 at start-up, 1 when connecting again);
    // 1 when the program goes on (logged in or offline), 0 otherwise.
    int ShowLogin(int mode);
    // The two steps of the login thread: the information client with its
    // downloads (0 or the failure code it reported), then the market tables
    // and the quote client (non-zero on success).
    int StartNormalClient(HWND dialog, int mode);
    int CreateDataClients(TClientRight* dialog);
    // Logs the quote client the login made in with the kept user name; on
    // failure tells the user and drops that client.
    void ConnectRealTime();
    // Connecting again by hand while a client is missing: drops what is
    // left, runs the login window in mode 1 and logs the new quote client in.
    void ConnectByHand();

    // The market tables of the login (or of offline browsing).
    TDataIO* DataIO = nullptr;
    // The credentials of the quote login, read after every login window.
    char QuoteUser[16] = {};
    char QuotePassword[16] = {};
    // Close without the exit question (the login ended the program).
    bool QuitWithoutAsking = false;
};

// The main window while it exists.
extern TMFrame* MFrame;
