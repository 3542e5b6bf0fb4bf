// The main window's automatic reconnection: dropping the clients of a lost
// connection, the schedule of re-login attempts on the one-second timer, the
// four-second limit of each attempt, the question after the last attempt,
// and the work after a re-login put new clients in place.
#pragma once
#include "login/relogin_thread.h"

#include "platform/windows/winmsg.h"

#include <cstdint>
#include <functional>

// Timers of the main window.
constexpr UINT_PTR kSecondTimerId = 1;   // one second: keep-alive and reconnection
constexpr UINT_PTR kAttemptTimerId = 3;  // one shot: the limit of a re-login attempt

// Seconds counted by the one-second timer (each tick adds one).
extern uint32_t SecondCounter;

class TReconnection {
public:
    explicit TReconnection(HWND mainWindow);
    // Cancels and deletes a running attempt.
    ~TReconnection();
    TReconnection(const TReconnection&) = delete;
    TReconnection& operator=(const TReconnection&) = delete;

    // The main window's messages of this concern: the one-second and attempt
    // timers, WM_USER+1503 (connection notices) and WM_USER+1709 (re-login
    // done). True when the message was handled (result in *result).
    bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // One tick of the one-second timer: counts the second and, while a
    // client is missing, runs the reconnection step.
    void Timer1Timer();
    // The reconnection step of a tick while a client is missing (the
    // second is counted by the caller).
    void ReconnectStep();
    // A server that stops talking while its connections stay up: the quote
    // connection with instruments subscribed that brought no frame for
    // three heartbeat intervals, or the information connection without one
    // while a request waits as long, is closed (the loss is then handled as
    // any other); a request left unanswered for 30 s is dropped so later
    // ones flow. Each tick.
    void WatchSilentServers();
    // The attempt's limit ran out: cancels and deletes the attempt.
    void Timer3Timer();
    // WM_USER+1503: wParam 0 a connection closed, 1 reconnection gave up
    // (asks the user), 2 another login took over (lParam: the server's
    // notice, MemAlloc'd, or 0).
    void OnConnectionLost(WPARAM wParam, LPARAM lParam);
    // WM_USER+1709 from the re-login thread.
    void OnReloginDone();
    // The connection is up again: arms the reconnection, clears the live
    // quotes of every market (trend kept) and refreshes the bar series.
    void ConnectionUp();

    // Closes and deletes both current clients and clears their pointers.
    static void DropClients();

    // -1 automatic reconnection off; 12 armed; 11..0 attempts left.
    int32_t ReconnectCountdown = -1;
    // The running (or last) attempt, or null.
    ReLoginThread* ReLogin = nullptr;
    // The limit of one attempt.
    UINT attemptLimitMs = 4000;
    bool AttemptTimerRunning() const { return attemptTimer; }
    int AttemptsStarted() const { return attempts; }

    // The connect command ("连接主站(&C)"), run when the user answers Yes
    // after the last attempt; set by the login set-up.
    std::function<void()> connectByHand;
    // Turns the connection light off: run on every path of a lost
    // connection (set by the main window).
    std::function<void()> lightOff;
    // Writes the takeover to the trade log while it is open (run only when
    // the quote client existed).
    std::function<void()> takeoverLog;
    // Writes the connection to the trade log while it is open (run first by
    // ConnectionUp).
    std::function<void()> connectedLog;
    // The views' part of a reconnection (server rankings asked again, the
    // quote subscription rebuilt), run last by ConnectionUp when set.
    std::function<void()> refreshViews;

private:
    void StartAttempt();
    void StopAttemptTimer();
    void EndAttempt();

    HWND window;
    bool attemptTimer = false;
    int attempts = 0;
};
