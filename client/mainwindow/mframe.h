// The main window of the terminal.
#pragma once
#include "foundation/ewnd.h"

class TMultiViewMain;
class TReconnection;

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

    // Lost connections and their automatic re-login (made with the window;
    // its one-second timer runs from then on).
    TReconnection* reconnection = nullptr;
};

// The main window while it exists.
extern TMFrame* MFrame;
