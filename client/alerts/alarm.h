// The alert engine: one per process, made by the main window after the
// login and deleted at shut-down. It holds the price alerts of the user,
// tests each pushed quote of their instruments and tells the main window
// (WM_USER+1506) when one fires. Its list is kept in the user's alerts file.
#pragma once
#include "marketdata/stkptr.h"
#include "platform/windows/winmsg.h"

#include <cstdint>
#include <string>
#include <vector>

struct STKREAL;

constexpr UINT UM_ALERT_FIRED = WM_USER + 1506;

#pragma pack(push, 1)
// One alert as the alerts file holds it.
struct ALARMREC {
    STKPTR stock;
    int32_t triggered;         // 0: armed
    uint8_t triggerTimes[16];  // when it fired (seconds since the epoch, then reserved)
    int32_t upper;             // fire at or above (0: none)
    int32_t lower;             // fire at or below (0: none)
    uint8_t reserved[272];
};
#pragma pack(pop)
static_assert(sizeof(ALARMREC) == 304);

class TAlarm {
public:
    // Reads the user's alerts file.
    TAlarm();
    // Writes the user's alerts file.
    ~TAlarm();
    TAlarm(const TAlarm&) = delete;
    TAlarm& operator=(const TAlarm&) = delete;

    // Tests the instrument's armed alerts against the last price; those
    // that fire are marked and the main window is told once.
    void CheckQuote(const STKPTR& stock, const STKREAL& quote);
    // The user's alerts file: "<user folder>alarm.dat", whole records. A
    // file whose size is not a whole number of records is not read.
    bool SaveFile() const;
    // The one-second timer's hook; alerts are tested per quote, so there is
    // nothing to do on the clock.
    void Tick() {}
    bool LoadFile();
    static std::string FilePath();

    std::vector<ALARMREC> alerts;
};

// The engine while it exists.
extern TAlarm* Alarm;
