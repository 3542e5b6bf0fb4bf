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
// One alert, copied by value. A limit that is not set holds a NaN (written
// as four bytes of 255); price limits are in price units.
struct AlarmData {
    STKPTR stock;
    // Trigger bits: 0x01 upper price, 0x02 lower price, 0x10 current hand,
    // 0x20 volume, 0x40 open interest or amount; 0 while armed.
    union {
        uint32_t flags;
        uint32_t triggered;  // the older name of the same bits
    };
    union {
        float up;
        float upper;  // the older name
    };
    union {
        float low;
        float lower;  // the older name
    };
    float curVol;
    float vol;
    float amount;
    char wav[260];  // the alert's own sound file; empty: none
    union {
        uint16_t time[8];         // local time of the last trigger (SYSTEMTIME)
        uint8_t triggerTimes[16];  // the older name
    };
};
#pragma pack(pop)
using ALARMREC = AlarmData;
static_assert(sizeof(AlarmData) == 304);
constexpr int32_t ALARM_ROOM = 100;
// Larger files are no alerts of this program; they are refused.
constexpr size_t ALARM_FILE_MAX_SIZE = 4096 * sizeof(AlarmData);

// Trigger bits among the five known ones and a sound path ending within its
// field.
bool AlertRecordInRange(const AlarmData& record);


class TAlarm {
public:
    // Reads the user's alerts file.
    TAlarm();
    // Writes the user's alerts file.
    ~TAlarm();
    TAlarm(const TAlarm&) = delete;
    TAlarm& operator=(const TAlarm&) = delete;

    // Appends a copy of the alert, armed (trigger bits and time cleared):
    // its index, or -1 when 100 alerts exist.
    int32_t AddAlarm(const AlarmData& record);
    // Tests the instrument's armed alerts against the last price; those
    // that fire are marked and the main window is told once.
    void CheckQuote(const STKPTR& stock, const STKREAL& quote);
    // The user's alerts file: "<user folder>alarm.dat", whole records,
    // replaced whole; a save that fails keeps the old file and tells the
    // user. A file that is not a whole number of records, or holds a record
    // outside the ranges of AlarmData (see AlertRecordInRange), is refused
    // and set aside ("alarm.dat.bad"); the list then stays as it was, as it
    // does when the file cannot be opened. At most 100 alerts are taken.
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
