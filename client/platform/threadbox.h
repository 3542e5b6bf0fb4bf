// Message boxes asked for by a thread other than the user-interface thread.
// Windows shows a box on any thread; here every window belongs to the
// user-interface thread, so the box is shown there and the asking thread
// waits for the answer.
#pragma once
#include "msgbox.h"

// MessageBoxA from any thread. On the user-interface thread it is
// MessageBoxA itself. Elsewhere the box waits until the user-interface thread
// runs (the application is started and its events are handled) and is shown
// (or answered by a test's answerer) there; the calling thread waits
// meanwhile. 0 when the application is ending.
int MessageBoxFromThread(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);
