// The hidden socket window: socket notifications arrive here as a window
// message on the user-interface thread and are handed to the socket objects.
#pragma once
#include "esock.h"
#include "foundation/ewnd.h"

class ESockWnd : public EWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// Creates the one socket window of the process (once; later calls do
// nothing). On failure shows "网络窗口初始化失败。  " and every later
// ESock::Create fails.
void CreateSocketWindow();
// The socket window, or null.
ESockWnd* GetSocketWindow();
// Destroys and frees the socket window at shut-down and unhooks the socket
// layer from it; a later CreateSocketWindow makes a new one.
void DeleteSocketWindow();
