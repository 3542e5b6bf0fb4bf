// The application: its user-interface thread and its message loops.
#pragma once
#include "platform/windows/winmsg.h"

#include <functional>

// Makes the calling thread the user-interface thread and starts the windowing
// system there. Called by the program entry; windows, timers and hooks also
// start it on first use (on the calling thread). TRUE when it runs.
BOOL InitApplication(int* argc, char** argv);
// Destroys every remaining window, stops timers, releases threads waiting in
// SendMessageA (their result is 0) and ends the windowing system.
void ShutdownApplication();
BOOL IsUserInterfaceThread();
// Starts the windowing system on the calling thread when none runs (as the
// first window would); FALSE when this thread cannot be the user-interface
// thread.
BOOL EnsureApplication();
// One message of a loop written by hand: the application-wide message
// filter, then DispatchMessageA; FALSE when the filter consumed it.
BOOL DispatchFiltered(MSG* msg);

// The main message loop: GetMessageA, the application-wide message filter,
// DispatchMessageA, until WM_QUIT; returns the exit code.
int RunMessageLoop();
// A nested modal loop: handles messages (posted ones through the message
// filter), input, timers and painting until done() returns true.
void RunModalLoop(const std::function<bool()>& done);
// Handles everything waiting now and returns.
void ProcessMessages();
// Runs call on the user-interface thread at a later turn of its loop, after
// what is queued now and before input that comes later.
void PostCall(std::function<void()> call);
// Waits (a tenth of a second at most) for the shown top-level window of hwnd
// to be on the screen and paints it, handling no input and no timers
// meanwhile: for a window that must look ready before a long task on this
// thread. TRUE when it is on the screen.
BOOL PaintOnScreenNow(HWND hwnd);
// Loads the picture file (an icon or any image the system reads) as the icon
// of every window of the application; FALSE when it cannot be read.
BOOL SetApplicationIcon(LPCSTR path);
BOOL HasApplicationIcon();
