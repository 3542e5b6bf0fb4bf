// The alert engine: one per process, made by the main window after the
// login and deleted at shut-down.
#pragma once

class TAlarm {
public:
    TAlarm() = default;
    ~TAlarm() = default;
    TAlarm(const TAlarm&) = delete;
    TAlarm& operator=(const TAlarm&) = delete;
};

// The engine while it exists.
extern TAlarm* Alarm;
